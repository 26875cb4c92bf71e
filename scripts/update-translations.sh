#!/usr/bin/env bash
# Brings the .ts files of translations/ up to date with the sources: runs
# lupdate over each module's folders, adding new texts (unfinished, for a
# translator to fill in) and dropping those no source holds any more.
#
#   scripts/update-translations.sh            # every module
#   scripts/update-translations.sh zelkorw    # one module
#
# With ZK_TS_DIR set the files are written there instead (a fresh folder
# gives fresh files, every text unfinished); LUPDATE names the lupdate.
#
# The module table (translations/modules.txt): a module name and the
# folders whose texts go into translations/<module>_en.ts.  The test suite
# runs the same lupdate into a temporary file and fails when a .ts is out
# of date or holds an unfinished text.
set -euo pipefail
cd "$(dirname "$0")/.."

lupdate=${LUPDATE:-}
if [ -z "$lupdate" ]; then
  for c in /usr/lib/qt6/bin/lupdate "$(command -v lupdate6 || true)" "$(command -v lupdate || true)"; do
    [ -n "$c" ] && [ -x "$c" ] && { lupdate=$c; break; }
  done
fi
[ -n "$lupdate" ] || { echo "update-translations.sh: lupdate not found (qt6-l10n-tools)" >&2; exit 1; }

out=${ZK_TS_DIR:-translations}
mkdir -p "$out"
only=${1:-}
found=0
while read -r module folders; do
  case "$module" in ''|'#'*) continue ;; esac
  [ -n "$only" ] && [ "$only" != "$module" ] && continue
  found=1
  # shellcheck disable=SC2086
  "$lupdate" -silent -locations none -no-obsolete -source-language ja_JP -target-language en \
    -extensions cpp,h,ui $folders -ts "$out/${module}_en.ts"
  echo "update-translations.sh: $out/${module}_en.ts"
done < translations/modules.txt
[ "$found" = 1 ] || { echo "update-translations.sh: no module $only" >&2; exit 1; }
