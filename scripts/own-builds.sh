#!/usr/bin/env bash
# Run through sudo, the build folders would belong to root: give them back to
# the user who called sudo, so that later runs as that user can write there.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  for d in "$ROOT"/build "$ROOT"/build-asan "$ROOT"/build-fuzz; do
    if [ -d "$d" ]; then chown -R "$SUDO_USER": "$d"; fi
  done
fi
