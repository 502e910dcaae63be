#!/usr/bin/env bash
# Sets up, builds and starts quorvel from the runnable folder (beside tarnwick and data/).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh"
cd "$ROOT/build/run"
exec ./quorvel "$@"
