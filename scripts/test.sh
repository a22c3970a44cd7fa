#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, with a
# private PostgreSQL server started for the database tests and stopped afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh" --test
QV_BUILD_DIR=$build "$root/scripts/build.sh"

pgdir=$(mktemp -d /tmp/quovanta-pg.XXXXXX)
cleanup() { "$root/scripts/pg-test-server.sh" stop "$pgdir" || true; rm -rf "$pgdir"; }
trap cleanup EXIT
eval "$("$root/scripts/pg-test-server.sh" start "$pgdir")"
export QV_TEST_PG QV_REQUIRE_PG=1

cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
