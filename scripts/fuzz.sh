#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers of outside input with clang and runs each for a
# while: report files and the expressions inside them (report files are also laid out and
# painted), data sets, lookup tables and settings files.
#
#   scripts/fuzz.sh [report|dataset|lookup|settings]...   (all four without arguments)
#
# FUZZ_SECONDS is each target's time (default 20; FUZZ_SECONDS=3600 for a long run by hand).
# Crashes are written to build-fuzz/<target>-crash-*; each corpus grows in
# build-fuzz/corpus-<target>, seeded from tests/fuzz/corpus-<target>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${QV_FUZZ_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-20}
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(report dataset lookup settings)

cxx=(clang++)
command -v clang++-14 > /dev/null && cxx=(clang++-14)
# The targets share most of their sources: ccache keeps them from being compiled again for
# every target and every run.
command -v ccache > /dev/null && cxx=(ccache "${cxx[@]}")
# shellcheck disable=SC2207
qt_cflags=($(pkg-config --cflags Qt6Gui))
# shellcheck disable=SC2207
qt_libs=($(pkg-config --libs Qt6Gui))
flags=(-std=c++20 -g -O1 -fPIC "-fsanitize=fuzzer,address,undefined"
    -I"$root/src/reporting/engine" -I"$root/src/shell/core" -I"$root/src/shell/data")

data=(src/shell/data/{DataSet,DataSetXml,Filter,FieldValue,XmlInput}.cpp src/shell/core/Routines.cpp)
sources_of() {
    case $1 in
    report) echo tests/fuzz/fuzz_report.cpp \
        src/reporting/engine/{Expression,ReportDefinition,Layout,Report,Totals,Picture,PdfFinish}.cpp \
        src/shell/core/StrictJpeg.cpp \
        "${data[@]}" ;;
    dataset) echo tests/fuzz/fuzz_dataset.cpp "${data[@]}" ;;
    lookup) echo tests/fuzz/fuzz_lookup.cpp src/shell/data/LookupTable.cpp "${data[@]}" ;;
    settings) echo tests/fuzz/fuzz_settings.cpp src/shell/core/{Settings,Routines}.cpp ;;
    *) echo "Unknown fuzz target \"$1\" (report, dataset, lookup, settings)." >&2; return 2 ;;
    esac
}

mkdir -p "$out/obj"
for target in "${targets[@]}"; do
    sources=$(sources_of "$target")
    objects=()
    for source in $sources; do
        object=$out/obj/${source//\//_}.o
        if [[ $source == */PdfFinish.cpp ]]; then
            # qpdf's headers build as C++17 only with clang 14 and this standard library.
            # shellcheck disable=SC2046
            "${cxx[@]}" -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer-no-link,address,undefined \
                -DPOINTERHOLDER_TRANSITION=4 $(pkg-config --cflags Qt6Gui libqpdf) \
                -c "$root/$source" -o "$object"
        else
            "${cxx[@]}" "${flags[@]}" "${qt_cflags[@]}" -c "$root/$source" -o "$object"
        fi
        objects+=("$object")
    done
    libs=("${qt_libs[@]}")
    # shellcheck disable=SC2207
    [[ $target == report ]] && libs+=($(pkg-config --libs libqpdf) -ljpeg)
    "${cxx[@]}" "${flags[@]}" "${objects[@]}" "${libs[@]}" -o "$out/fuzz_$target"
done

# The settings target writes a file for every input: on a memory file system its syncs are free.
[[ -d /dev/shm && -w /dev/shm ]] && export TMPDIR=/dev/shm
for target in "${targets[@]}"; do
    corpus=$out/corpus-$target
    mkdir -p "$corpus"
    cp -n "$root/tests/fuzz/corpus-$target"/* "$corpus/" 2> /dev/null || true
    echo "== fuzz_$target: $seconds s"
    (cd "$out" && ASAN_OPTIONS=detect_leaks=0 "./fuzz_$target" -max_total_time="$seconds" \
        -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/$target-" "$corpus")
done
