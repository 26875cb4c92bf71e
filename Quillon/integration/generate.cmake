# Writes the file-manager integration files for one program folder.
#   QUILLON_PROGRAM_DIR   the program folder, absolute (QuillonMenu lies there)
#   QUILLON_OUTPUT_DIR    the share/ folder the files go into
#   QUILLON_TEMPLATE_DIR  the folder of the .in templates
# Each file starts QuillonMenu with the selected paths as separate
# arguments; the program path is quoted for each format.

set(_host "${QUILLON_PROGRAM_DIR}/QuillonMenu")

# Desktop entries (Dolphin).
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/ZkDesktopExec.cmake")
zk_desktop_exec("${_host}" QUILLON_DESKTOP_EXEC)

# Nemo reads Exec as a key-file string, turns "%%" into "%", and splits
# the result like a shell command line without running a shell.  So the
# path goes in single quotes (a quote inside written '\''), "%" doubles,
# and then the key-file layer escapes every backslash, line break and tab.
string(REPLACE "'" "'\\''" _q "${_host}")
string(REPLACE "%" "%%" _q "${_q}")
string(REPLACE "\\" "\\\\" _q "${_q}")
string(REPLACE "\n" "\\n" _q "${_q}")
string(REPLACE "\r" "\\r" _q "${_q}")
string(REPLACE "\t" "\\t" _q "${_q}")
set(QUILLON_NEMO_EXEC "'${_q}'")

# Nautilus: the path as the bytes of a hexadecimal text, so that any
# file name survives the Python source.
string(RANDOM LENGTH 12 _tag)
set(_tmp "${QUILLON_OUTPUT_DIR}/.host-path-${_tag}")
file(WRITE "${_tmp}" "${_host}")
file(READ "${_tmp}" QUILLON_HOST_HEX HEX)
file(REMOVE "${_tmp}")
if(_host MATCHES "^[A-Za-z0-9_./+-]+$")
  set(QUILLON_HOST_COMMENT "# ${_host}")
else()
  set(QUILLON_HOST_COMMENT "# (the program folder's path, as bytes)")
endif()

if(NOT _host MATCHES "^[^\n\r]*$")
  message(WARNING "The program folder ${QUILLON_PROGRAM_DIR} holds a line break: "
    "the service menus will not start QuillonMenu from there")
endif()

# The types the decrypt flow takes by their names (the main program's
# input-type table), for the decrypt item: extensions for Nemo and
# Nautilus, their media types for Dolphin.  A plain text file is none.
set(_decrypt_extensions gpg zip 7z lzh cab tgz tar.gz tbz2 tar.bz2 tar gz bz2)
list(JOIN _decrypt_extensions ";" QUILLON_DECRYPT_EXTENSIONS)
set(QUILLON_DECRYPT_EXTENSIONS "${QUILLON_DECRYPT_EXTENSIONS};")
list(JOIN _decrypt_extensions "\", \"" QUILLON_DECRYPT_PY)
set(QUILLON_DECRYPT_PY "\"${QUILLON_DECRYPT_PY}\"")
set(QUILLON_DECRYPT_MIME "application/pgp-encrypted;application/zip;application/x-7z-compressed;\
application/x-lha;application/x-lzh-compressed;application/vnd.ms-cab-compressed;application/x-compressed-tar;\
application/x-bzip-compressed-tar;application/x-bzip2-compressed-tar;application/x-tar;application/gzip;\
application/x-bzip;application/x-bzip2;")

set(_kio "${QUILLON_OUTPUT_DIR}/kio/servicemenus")
set(_nemo "${QUILLON_OUTPUT_DIR}/nemo/actions")
set(_nautilus "${QUILLON_OUTPUT_DIR}/nautilus-python/extensions")
file(MAKE_DIRECTORY "${_kio}" "${_nemo}" "${_nautilus}")

# KIO shows a service menu from a user's own folder only when the file is
# executable.
foreach(_verb encrypt decrypt sign verify)
  configure_file("${QUILLON_TEMPLATE_DIR}/dolphin-${_verb}.desktop.in"
    "${_kio}/corvella-${_verb}.desktop" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  configure_file("${QUILLON_TEMPLATE_DIR}/nemo-${_verb}.nemo_action.in"
    "${_nemo}/corvella-${_verb}.nemo_action" @ONLY)
endforeach()
configure_file("${QUILLON_TEMPLATE_DIR}/nautilus-extension.py.in"
  "${_nautilus}/corvella_quillon.py" @ONLY)
