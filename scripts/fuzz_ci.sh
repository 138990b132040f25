#!/usr/bin/env bash
# CI's fuzzing: installs clang and the libFuzzer runtime when missing, builds every fuzz target,
# replays every saved corpus through its libFuzzer program (the ordinary test run replays them
# too, without libFuzzer), then runs each target briefly ($ZARVIK_FUZZ_CI_SECONDS, default 15)
# from its corpus. Fails when a replay or a run finds something.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZARVIK_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${ZARVIK_FUZZ_CI_SECONDS:-15}"

missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

targets=(loaders pgm bmp network_file import)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DZARVIK_FUZZ=ON \
  -DZARVIK_GUI=OFF -DZARVIK_TESTS=OFF -DZARVIK_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}" -j"$(nproc)"

for t in "${targets[@]}"; do
  echo "== fuzz_$t: replaying tests/fuzz_corpus/$t"
  "$build/fuzz/fuzz_$t" -runs=0 -timeout=5 "$root/tests/fuzz_corpus/$t"
done
# The brief runs start from the saved corpus but keep what they find apart from it.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  echo "== fuzz_$t: $seconds s"
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$build/findings-$t-" "$work/$t" "$root/tests/fuzz_corpus/$t"
done
