#!/usr/bin/env bash
# Checks the documentation's links: every relative link of README.md, docs/
# and the emulator's README names a file of the tree, and every #anchor a
# heading of it. The README stays a page for people (at most 250 lines); the
# rest lives in docs/.
set -euo pipefail
cd "$(dirname "$0")/.."

# GitHub's anchor of a heading: lower case, punctuation dropped, blanks to '-'.
anchors() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

failed=0
for page in README.md docs/*.md tools/emu/README.md; do
  dir="$(dirname "$page")"
  while IFS= read -r link; do
    case "$link" in http://* | https://* | mailto:*) continue ;; esac
    path="${link%%#*}"
    anchor=""
    [[ "$link" == *"#"* ]] && anchor="${link#*#}"
    target="$page"
    [ -n "$path" ] && target="$dir/$path"
    if [ ! -e "$target" ]; then
      echo "$page: $link: no such file" >&2
      failed=1
    elif [ -n "$anchor" ] && ! anchors "$target" | grep -qx -- "$anchor"; then
      echo "$page: $link: no such heading" >&2
      failed=1
    fi
  done < <(grep -o '\]([^)]*)' "$page" | sed 's/^](//; s/)$//')
done

lines=$(wc -l <README.md)
if [ "$lines" -gt 250 ]; then
  echo "README.md has $lines lines: move the details into docs/" >&2
  failed=1
fi
exit $failed
