# A path as one quoted argument of a desktop entry's Exec line: inside the
# quotes " ` $ and \ take a backslash, the value escapes every backslash
# again and writes a tab "\t" (a key-file value holds no control
# character), and "%" is written "%%".
function(zk_desktop_exec path out)
  set(_q "${path}")
  string(REPLACE "\\" "\\\\" _q "${_q}")
  string(REPLACE "\"" "\\\"" _q "${_q}")
  string(REPLACE "`" "\\`" _q "${_q}")
  string(REPLACE "$" "\\$" _q "${_q}")
  string(REPLACE "\\" "\\\\" _q "${_q}")
  string(REPLACE "\t" "\\t" _q "${_q}")
  string(REPLACE "%" "%%" _q "${_q}")
  set(${out} "\"${_q}\"" PARENT_SCOPE)
endfunction()
