#!/usr/bin/env bash
# Prints the structure of the sources: the files per folder, and every
# include that runs upward, sideways or into another layer's private
# headers, with their count.
#
#   scripts/walls.sh            # both
#   scripts/walls.sh --arrows   # the wrong includes alone
#
# The layers, from the bottom: platform, util, zelkor (the job layer), the
# operations layer's rooms handle, the string table with the failure
# sentences, the language and the translators (five files of dialogs/), progress, ops, dialogs, flows; beside
# them dialogfont (Qt alone) and appcommon (over platform); above them
# appui, then the programs.  A layer sees its own headers and those of the
# layers below it; the programs see the public headers (include/) alone,
# the context menu besides the argument splitter and the kernel paths, it
# and the option editor the language rule (platform/language.h).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--arrows" ]; then
  echo "files per folder (.cpp .h .c .ui):"
  git ls-files '*.cpp' '*.h' '*.c' '*.ui' | xargs -n1 dirname | sort | uniq -c
fi

git ls-files '*.cpp' '*.h' '*.c' | grep -v '^tests/\|^bench/' | while read -r f; do
  grep -Ho '^#include "[^"]*"' "$f" | sed 's/:#include "/ /; s/"$//' || true
done | awk '
function layer_of(path,   n, p) {
  n = split(path, p, "/")
  if (p[1] == "include") {
    if (n == 2) return "pub:engine"
    h = p[3]
    if (h == "base.h" || h == "platform.h") return "pub:platform"
    if (h ~ /^zelkor_/) return "pub:zelkor"
    if (h == "zelkorw_handle.h") return "pub:handle"
    if (h == "progress.h") return "pub:progress"
    if (h == "zelkorw_ops.h" || h == "zelkorw_checks.h" || h == "zelkorw_genkey.h") return "pub:ops"
    if (h == "zelkorw_dialogs.h") return "pub:dialogs"
    if (h == "zelkorw_flows.h") return "pub:flows"
    return "pub:util"
  }
  if (path ~ /^zelkorw\/dialogs\/(strings|shown_text|failure_text|language|translation)\./) return "texts"
  if (p[1] == "zelkorw" && n > 2) return p[2]
  if (p[1] == "Quillon") return "Quillon"
  return p[1]
}
function exists(path,   r) { r = (getline line < path); if (r >= 0) close(path); return r >= 0 }
BEGIN {
  order = "platform util zelkor handle texts progress ops dialogs flows"
  n = split(order, o, " ")
  for (i = 1; i <= n; i++) {
    for (j = 1; j <= i; j++) {
      ok[o[i] SUBSEP o[j]] = 1; ok[o[i] SUBSEP "pub:" o[j]] = 1; ok["pub:" o[i] SUBSEP "pub:" o[j]] = 1
      ok["pub:engine" SUBSEP "pub:" o[i]] = 1
    }
    ok[o[i] SUBSEP "ui"] = 1
  }
  for (j = 4; j <= n; j++) ok[o[j] SUBSEP "dialogfont"] = 1
  # The string table implements entries of the public dialogs header.
  ok["texts" SUBSEP "pub:dialogs"] = 1
  ok["appcommon" SUBSEP "platform"] = 1; ok["appcommon" SUBSEP "pub:platform"] = 1
  split("platform util zelkor handle progress ops dialogs flows engine", pubs, " ")
  split("appui Corvella Tindrel CorvellaOp Quillon", progs, " ")
  for (i in progs) {
    for (j in pubs) ok[progs[i] SUBSEP "pub:" pubs[j]] = 1
    ok[progs[i] SUBSEP "appcommon"] = 1; ok[progs[i] SUBSEP "dialogfont"] = 1
  }
  ok["Corvella" SUBSEP "appui"] = 1; ok["Tindrel" SUBSEP "appui"] = 1
  ok["appui" SUBSEP "appcommon"] = 1
  ok["CorvellaOp" SUBSEP "appui"] = 0
  ok["Quillon" SUBSEP "argv"] = 1; ok["Quillon" SUBSEP "paths"] = 1
  # One language rule for every program, the two without the engine too.
  ok["CorvellaOp" SUBSEP "language"] = 1; ok["Quillon" SUBSEP "language"] = 1
  # The message boxes size themselves as the dialogs do.
  ok["appcommon" SUBSEP "dialogfont"] = 1
  # The internal prefixes of the operations layer rooms.
  split("handle progress ops dialogs flows", rooms, " ")
}
{
  file = $1; inc = $2
  if (inc ~ /^ui_/ || inc ~ /^moc_/) next
  dir = file; sub(/\/[^\/]*$/, "", dir)
  target = ""
  if (exists(dir "/" inc)) target = dir "/" inc
  else if (exists(inc)) target = inc
  else if (exists("include/" inc)) target = "include/" inc
  else { for (r in rooms) if (index(inc, rooms[r] "/") == 1 && exists("zelkorw/" inc)) target = "zelkorw/" inc }
  if (target == "") next
  from = layer_of(file); to = layer_of(target)
  if (target == "util/argv.h" && from != "util") to = "argv"
  if (target == "platform/paths.h" && from == "Quillon") to = "paths"
  if (target == "platform/language.h" && (from == "CorvellaOp" || from == "Quillon")) to = "language"
  if (from == to) next
  if ((from SUBSEP to) in ok && ok[from SUBSEP to]) next
  printf "%s -> %s   (%s -> %s)\n", file, inc, from, to
  count++
}
END { printf "wrong includes: %d\n", count }'
