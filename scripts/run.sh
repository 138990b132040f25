#!/usr/bin/env bash
# Installs what is missing, builds, and starts the workbench. With no database named it
# works on the sample database beside the executable, made on first run.
#   scripts/run.sh [DATABASE_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZARVIK_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"

sample="$build/orl_faces"
if [ ! -d "$sample" ]; then
  echo "zarvik: making the sample database in $sample"
  "$build/zarvik-cli" synth --out "$sample" --persons 40 --images 10 --format pgm --seed 1
fi
db="${1:-$sample}"

# The window looks for "orl_faces" (Ctrl+O, start-up with Ctrl held) and starts its Open Face DB
# dialog in the current directory: the build directory, where the sample database lies, or the
# directory that holds the database named on the command line.
if [ -x "$build/zarvik" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; }; then
  if [ $# -ge 1 ]; then
    start_dir="$(cd "$(dirname "$1")" && pwd)"
    echo "zarvik: open $(basename "$1") with File > Open Face DB (Ctrl+O opens an 'orl_faces' there)"
  else
    start_dir="$build"
  fi
  cd "$start_dir"
  exec "$build/zarvik"
fi
if "$build/zarvik-cli" experiment --help >/dev/null 2>&1; then
  exec "$build/zarvik-cli" experiment --db "$db"
fi
exec "$build/zarvik-cli" info --db "$db"
