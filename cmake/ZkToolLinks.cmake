# Install-time script: the program folder's bin/ with the external tools.
#   ZK_PROGRAM_DIR    the program folder under the install prefix (relative
#                     to it, or absolute)
#   ZK_STAGE_DIR      a scratch folder of this run, removed afterwards
#   ZK_TEMPLATE       the 7za launcher's template
# An installation under /usr (the package) links the tools of the
# distribution's packages, /usr/bin/<tool>; any other prefix links the
# tools found on PATH now, falling back to /usr/bin.  7-Zip's console
# program gets a small launcher instead of a link, since Debian installs it
# as 7za (p7zip-full) or as 7zz alone (7zip).

if(IS_ABSOLUTE "${ZK_PROGRAM_DIR}")
  set(_bin "${ZK_PROGRAM_DIR}/bin")
else()
  set(_bin "${CMAKE_INSTALL_PREFIX}/${ZK_PROGRAM_DIR}/bin")
endif()
set(_system OFF)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_system ON)
endif()

function(zk_tool_path name out)
  set(_path "/usr/bin/${name}")
  if(NOT _system)
    find_program(_found_${name} NAMES ${name} NO_CACHE)
    if(_found_${name})
      set(_path "${_found_${name}}")
    endif()
  endif()
  set(${out} "${_path}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${ZK_STAGE_DIR}")
file(MAKE_DIRECTORY "${ZK_STAGE_DIR}")
foreach(_tool gpg bsdtar nkf)
  zk_tool_path(${_tool} _target)
  if(NOT EXISTS "${_target}")
    message(WARNING "${_tool} is not installed: ${_bin}/${_tool} points to ${_target}, which is missing")
  endif()
  file(CREATE_LINK "${_target}" "${ZK_STAGE_DIR}/${_tool}" SYMBOLIC)
endforeach()

set(ZK_7ZA_CANDIDATES /usr/bin/7za /usr/bin/7zz)
if(NOT _system)
  zk_tool_path(7za _found)
  zk_tool_path(7zz _found_zz)
  set(ZK_7ZA_CANDIDATES ${_found} /usr/bin/7za ${_found_zz} /usr/bin/7zz)
  list(REMOVE_DUPLICATES ZK_7ZA_CANDIDATES)
endif()
foreach(_p IN LISTS ZK_7ZA_CANDIDATES)
  if(_p MATCHES "[^A-Za-z0-9_./+-]")
    message(FATAL_ERROR "7-Zip's path ${_p} cannot stand in the launcher unquoted")
  endif()
endforeach()
list(JOIN ZK_7ZA_CANDIDATES " " ZK_7ZA_CANDIDATES)
configure_file("${ZK_TEMPLATE}" "${ZK_STAGE_DIR}/7za" @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

file(INSTALL DESTINATION "${_bin}" TYPE PROGRAM FILES
  "${ZK_STAGE_DIR}/gpg" "${ZK_STAGE_DIR}/bsdtar" "${ZK_STAGE_DIR}/nkf" "${ZK_STAGE_DIR}/7za")
file(REMOVE_RECURSE "${ZK_STAGE_DIR}")
