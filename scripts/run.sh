#!/usr/bin/env bash
# Set-up, build, and start the program in the folder that holds its help
# documents (qsx.pdf and jpkgy.htm are opened from the working directory).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build/bin
exec ./timerconfig "$@"
