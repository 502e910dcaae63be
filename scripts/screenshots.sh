#!/usr/bin/env bash
# Builds if needed, then runs every shot_* program on the offscreen platform,
# writing the README's pictures into docs/.
# Usage: scripts/screenshots.sh [build folder]   (default: build/, set up by setup.sh)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if (($#)); then
  BUILD="$(cd "$1" && pwd)"
  cmake --build "$BUILD"
else
  BUILD="$ROOT/build"
  "$ROOT/scripts/setup.sh"
fi

export QT_QPA_PLATFORM=offscreen
mkdir -p "$ROOT/docs"
shopt -s nullglob
shots=("$BUILD"/tools/shot_*)
if ((${#shots[@]} == 0)); then
  echo "No shot programs in $BUILD/tools" >&2
  exit 1
fi
for shot in "${shots[@]}"; do
  [ -f "$shot" ] && [ -x "$shot" ] || continue
  echo "Running $(basename "$shot")"
  "$shot" "$ROOT/docs"
done
ls -l "$ROOT"/docs/*.png
