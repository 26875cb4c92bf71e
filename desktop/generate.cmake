# Writes the desktop entries and the metainfo for one installed program
# folder.
#   ZK_PROGRAM_DIR    the program folder, absolute, as it will be installed
#   ZK_OUTPUT_DIR     the folder the files go into (applications/, metainfo/)
#   ZK_TEMPLATE_DIR   the folder of the templates
#   PROJECT_VERSION   the release named in the metainfo

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/ZkDesktopExec.cmake")

# TryExec is a plain value: only its backslashes and tabs are escaped.
function(zk_desktop_value path out)
  string(REPLACE "\\" "\\\\" _v "${path}")
  string(REPLACE "\t" "\\t" _v "${_v}")
  set(${out} "${_v}" PARENT_SCOPE)
endfunction()

if(ZK_PROGRAM_DIR MATCHES "[\n\r]")
  message(FATAL_ERROR "The program folder ${ZK_PROGRAM_DIR} holds a line break: no desktop entry can name it")
endif()

zk_desktop_exec("${ZK_PROGRAM_DIR}/corvella-open" ZK_DESKTOP_OPEN_EXEC)
zk_desktop_value("${ZK_PROGRAM_DIR}/Corvella" ZK_DESKTOP_CORVELLA_TRY)
zk_desktop_exec("${ZK_PROGRAM_DIR}/CorvellaOp" ZK_DESKTOP_CORVELLAOP_EXEC)
zk_desktop_value("${ZK_PROGRAM_DIR}/CorvellaOp" ZK_DESKTOP_CORVELLAOP_TRY)
zk_desktop_exec("${ZK_PROGRAM_DIR}/Tindrel/Tindrel" ZK_DESKTOP_TINDREL_EXEC)
zk_desktop_value("${ZK_PROGRAM_DIR}/Tindrel/Tindrel" ZK_DESKTOP_TINDREL_TRY)

set(_entries org.corvella.Corvella org.corvella.Tindrel org.corvella.CorvellaOp)
file(MAKE_DIRECTORY "${ZK_OUTPUT_DIR}/applications" "${ZK_OUTPUT_DIR}/metainfo")
foreach(_id IN LISTS _entries)
  configure_file("${ZK_TEMPLATE_DIR}/${_id}.desktop.in" "${ZK_OUTPUT_DIR}/applications/${_id}.desktop" @ONLY)
endforeach()
configure_file("${ZK_TEMPLATE_DIR}/org.corvella.Corvella.metainfo.xml"
  "${ZK_OUTPUT_DIR}/metainfo/org.corvella.Corvella.metainfo.xml" @ONLY)
