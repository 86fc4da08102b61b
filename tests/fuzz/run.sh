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
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$source/inifile_" -I"$source/platform" \
    "$source/tests/fuzz/fuzz_profile.cpp" "$source/inifile_/positionfile.cpp" \
    "$source/platform/profile.cpp" -o "$work/fuzz_profile"
cp -n "$source"/tests/fuzz/seeds/* "$work/corpus/" 2>/dev/null || true
"$work/fuzz_profile" -seed="$seed" -max_total_time="$seconds" -max_len=4096 -timeout=5 \
    -print_final_stats=1 "$work/corpus"
