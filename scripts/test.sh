#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, with a
# private PostgreSQL server started for the database tests and stopped afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh" --test
"$root/scripts/check-format.sh"
QV_BUILD_DIR=$build "$root/scripts/build.sh"

# A short run of each fuzzer: report files, data sets, lookup tables, settings files. Long runs
# are made by hand (FUZZ_SECONDS=3600 scripts/fuzz.sh report).
for entry in report:Report-file dataset:Data-set lookup:Lookup-table settings:Settings-file; do
    target=${entry%%:*} name=${entry#*:}
    log=$build/fuzz-$target.log
    QV_FUZZ_DIR=$build/fuzz FUZZ_SECONDS=${FUZZ_SECONDS:-10} "$root/scripts/fuzz.sh" "$target" > "$log" 2>&1 ||
        { tail -n 40 "$log"; echo "The ${name,} fuzzer found a fault: see $log"; exit 1; }
    echo "$name fuzzer: $(grep -m1 'number_of_executed_units' "$log" | awk '{print $2}') inputs, no fault."
done

pgdir=$(mktemp -d /tmp/quovanta-pg.XXXXXX)
cleanup() { "$root/scripts/pg-test-server.sh" stop "$pgdir" > /dev/null 2>&1 || true; rm -rf "$pgdir"; }
trap cleanup EXIT
pgvars=$("$root/scripts/pg-test-server.sh" start "$pgdir" 2> "$build/pg-start.log") ||
    { cat "$build/pg-start.log"; exit 1; }
eval "$pgvars"
export QV_TEST_PG QV_REQUIRE_PG=1

cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"

