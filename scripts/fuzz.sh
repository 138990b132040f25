#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into build-fuzz/ (or
# $ZARVIK_FUZZ_BUILD_DIR) and runs each for SECONDS (default 60), one after the other, starting
# from its saved corpus in tests/fuzz_corpus/TARGET:
#   loaders        the database loaders through the file system (one or two crafted files)
#   pgm, bmp       the picture decoders in memory
#   network_file   the saved-network reader
#   import         the picture import's decoders (every format it reads) in memory
#   scripts/fuzz.sh [SECONDS] [TARGET...] [-- FUZZER OPTIONS]
# New inputs go to build-fuzz/corpus/TARGET; crashes and hangs to build-fuzz/findings/TARGET.
# Each run ends with libFuzzer's "Done N runs in S second(s)". Minimise a finding with
#   build-fuzz/fuzz/fuzz_TARGET -minimize_crash=1 -runs=10000 FILE
# and keep the result in tests/fuzz_corpus/TARGET, where every test run replays it.
# Exits non-zero when a target found something.
set -euo pipefail
seconds="${1:-60}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZARVIK_FUZZ_BUILD_DIR:-$root/build-fuzz}"
all_targets=(loaders pgm bmp network_file import)
targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=("$1"); shift; done
[ $# -gt 0 ] && shift   # the "--"
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DZARVIK_FUZZ=ON \
  -DZARVIK_GUI=OFF -DZARVIK_TESTS=OFF -DZARVIK_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}" -j"$(nproc)"

status=0
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  echo "== fuzz_$t: $seconds s"
  # An input that takes more than 5 s counts as a hang.
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$t/" "$@" \
    "$build/corpus/$t" "$root/tests/fuzz_corpus/$t" || status=1
done
exit $status
