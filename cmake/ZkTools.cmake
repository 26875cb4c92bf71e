# Links the external tools into the program folder's bin/, as the install
# step does, so that a fresh build runs without installing.
set(ZK_TOOL_NAMES gpg bsdtar 7za nkf)
file(MAKE_DIRECTORY ${ZK_DIST_DIR}/bin)
foreach(tool IN LISTS ZK_TOOL_NAMES)
  find_program(ZK_TOOL_${tool} NAMES ${tool})
  if(ZK_TOOL_${tool})
    file(CREATE_LINK ${ZK_TOOL_${tool}} ${ZK_DIST_DIR}/bin/${tool} SYMBOLIC)
  endif()
endforeach()
find_program(ZK_TOOL_gpg1 NAMES gpg1)

# The install step makes the program folder's bin/ at install time.
install(CODE "
  set(ZK_PROGRAM_DIR \"${ZK_INSTALL_PROGRAM_DIR}\")
  string(RANDOM LENGTH 10 _run)
  set(ZK_STAGE_DIR \"${CMAKE_BINARY_DIR}/install-tools-\${_run}\")
  set(ZK_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/7za-launcher.sh.in\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/ZkToolLinks.cmake\")
")
