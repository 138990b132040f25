#!/usr/bin/env bash
# Builds the loader fuzz target with clang (libFuzzer, ASan, UBSan) into build-fuzz/ (or
# $ZARVIK_FUZZ_BUILD_DIR) and runs it for SECONDS (default 60), starting from the saved
# corpus in tests/fuzz_corpus. New inputs go to build-fuzz/corpus; crashes and hangs to
# build-fuzz/findings. Minimise a finding with
#   build-fuzz/fuzz/fuzz_loaders -minimize_crash=1 -runs=10000 FILE
# and keep the result in tests/fuzz_corpus, where every test run replays it.
# Extra arguments go to the fuzzer (e.g. -jobs=2).
set -euo pipefail
seconds="${1:-60}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZARVIK_FUZZ_BUILD_DIR:-$root/build-fuzz}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DZARVIK_FUZZ=ON \
  -DZARVIK_GUI=OFF -DZARVIK_TESTS=OFF -DZARVIK_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_loaders -j"$(nproc)"
mkdir -p "$build/corpus" "$build/findings"
# A file that takes more than 5 s to load counts as a hang.
exec "$build/fuzz/fuzz_loaders" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
  -max_len=65536 -artifact_prefix="$build/findings/" "$@" "$build/corpus" "$root/tests/fuzz_corpus"
