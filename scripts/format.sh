#!/usr/bin/env bash
# Applies the tree's one formatting style (.clang-format) to every C++ file;
# with --check, changes nothing, names each place that differs and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # New files too: a file formatted only after its first commit fails the check.
  mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
else
  mapfile -t files < <(find . \( -name 'build*' -o -name '.git' \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
existing=()
for f in "${files[@]}"; do
  [ -f "$f" ] && existing+=("$f")
done
if [ "${1:-}" = --check ]; then
  clang-format --dry-run --Werror "${existing[@]}"
  echo "format: ${#existing[@]} files follow .clang-format"
else
  clang-format -i "${existing[@]}"
fi
