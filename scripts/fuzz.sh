#!/usr/bin/env bash
# Builds the libFuzzer target of the report-file and expression parsers with clang and runs
# it for a while (report files are also laid out and painted) (default 20 s; FUZZ_SECONDS=3600 for a long run by hand). Crashes are
# written to build-fuzz/crash-*; the corpus grows in build-fuzz/corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${QV_FUZZ_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-20}
cxx=$(command -v clang++-14 || command -v clang++)
mkdir -p "$out/corpus"
cp -n "$root"/tests/fuzz/corpus/* "$out/corpus/" 2>/dev/null || true
# qpdf's headers build as C++17 only with clang 14 and this standard library.
# shellcheck disable=SC2046
"$cxx" -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer-no-link,address,undefined \
    -DPOINTERHOLDER_TRANSITION=4 $(pkg-config --cflags Qt6Gui libqpdf) \
    -c "$root/src/reporting/engine/PdfFinish.cpp" -o "$out/PdfFinish.o"
# shellcheck disable=SC2046
"$cxx" -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined \
    -I"$root/src/reporting/engine" -I"$root/src/shell/core" -I"$root/src/shell/data" \
    $(pkg-config --cflags Qt6Gui) \
    "$root/tests/fuzz/fuzz_report.cpp" \
    "$root/src/reporting/engine/Expression.cpp" \
    "$root/src/reporting/engine/ReportDefinition.cpp" \
    "$root/src/reporting/engine/Layout.cpp" "$root/src/reporting/engine/Report.cpp" \
    "$root/src/reporting/engine/Picture.cpp" "$out/PdfFinish.o" \
    "$root"/src/shell/data/{DataSet,DataSetXml,Filter,FieldValue}.cpp \
    "$root/src/shell/core/Routines.cpp" \
    $(pkg-config --libs Qt6Gui libqpdf) -ljpeg -o "$out/fuzz_report"
cd "$out"
ASAN_OPTIONS=detect_leaks=0 ./fuzz_report -max_total_time="$seconds" -max_len=8192 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 corpus
