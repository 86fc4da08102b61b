#!/usr/bin/env bash
# Builds the position-file fuzz target with clang's libFuzzer and runs it for a while.
#   run.sh SOURCE_DIR WORK_DIR SECONDS [SEED]
# The seed is fixed (1 unless given), so that a short run in the tests is the same every time.
set -euo pipefail
source=$1
work=$2
seconds=$3
seed=${4:-1}
mkdir -p "$work/corpus"
# The plain parts alone, built by clang for the fuzzer.
cmake -S "$source" -B "$work/build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DPERIKAM_PLAIN_ONLY=ON -DPERIKAM_FUZZ=ON \
    -DBUILD_TESTING=ON >/dev/null
cmake --build "$work/build" --target fuzz_profile -j"$(nproc)" >/dev/null
cp -n "$source"/tests/fuzz/seeds/* "$work/corpus/" 2>/dev/null || true
"$work/build/tests/fuzz_profile" -seed="$seed" -max_total_time="$seconds" -max_len=4096 \
    -timeout=5 -print_final_stats=1 "$work/corpus"
