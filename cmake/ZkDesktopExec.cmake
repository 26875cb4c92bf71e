# A path as one quoted argument of a desktop entry's Exec line: inside the
# quotes " ` $ and \ take a backslash, the value escapes every backslash
# again, and "%" is written "%%".
function(zk_desktop_exec path out)
  set(_q "${path}")
  string(REPLACE "\\" "\\\\" _q "${_q}")
  string(REPLACE "\"" "\\\"" _q "${_q}")
  string(REPLACE "`" "\\`" _q "${_q}")
  string(REPLACE "$" "\\$" _q "${_q}")
  string(REPLACE "\\" "\\\\" _q "${_q}")
  string(REPLACE "%" "%%" _q "${_q}")
  set(${out} "\"${_q}\"" PARENT_SCOPE)
endfunction()
