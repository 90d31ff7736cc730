#!/usr/bin/env bash
# The tests mirror the tree: a unit test tests/<folder>/<file>_test.cpp tests
# <folder>/<file>.cpp (or .h); a second test file of one source adds words
# after the file's name (<file>_<words>_test.cpp). Names each test file whose
# source is not found and fails. Whole-program suites (tests/programs),
# fixtures (tests/common, except the test of common/), the shipped data
# (tests/data) and the build, format and fuzz checks stand outside the rule.
# Usage: test-names.sh [root]   (default: this tree)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
lost=0
checked=0
while IFS= read -r test; do
  rel=${test#tests/}
  folder=$(dirname "$rel")
  name=$(basename "$rel" _test.cpp)
  case "$folder" in
    programs | programs/* | data | data/* | cmake | cmake/* | scripts | scripts/* | fuzz | fuzz/*) continue ;;
  esac
  checked=$((checked + 1))
  # The file itself, then ever shorter prefixes of its name at word breaks.
  stem=$name
  found=
  while :; do
    if [ -f "$folder/$stem.cpp" ] || [ -f "$folder/$stem.h" ]; then
      found=1
      break
    fi
    [[ $stem == *_* ]] || break
    stem=${stem%_*}
  done
  if [ -z "$found" ]; then
    echo "$test: no $folder/$name.cpp or .h: name a unit test after the file it tests, a program-level suite goes to tests/programs/"
    lost=$((lost + 1))
  fi
done < <(find tests -name '*_test.cpp' | sort)
if [ "$lost" -gt 0 ]; then
  echo "test names: $lost of $checked unit tests name no file of the tree"
  exit 1
fi
echo "test names: $checked unit tests each name the file they test"
