#!/usr/bin/env bash
# Applies the tree's one formatting style.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | xargs clang-format -i
