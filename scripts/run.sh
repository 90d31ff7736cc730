#!/usr/bin/env bash
# Installs what is needed, builds, and runs tq580 from the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec build/bin/tq580 "$@"
