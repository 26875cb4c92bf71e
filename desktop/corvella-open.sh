#!/bin/sh
# The desktop entry's command: opens one encrypted file with the main
# program's decrypt verb, or, started without a file (from the menu), the
# main program alone.  The main program lies beside this script.
here=$(dirname "$(readlink -f "$0")")
if [ "$#" -eq 0 ]; then
  exec "$here/Corvella"
fi
exec "$here/Corvella" -d "$1"
