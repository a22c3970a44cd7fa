#!/usr/bin/env bash
# The office drill: eight workstations on one PostgreSQL database for a while, then the
# faults (a workstation killed inside a save, on PostgreSQL and on SQLite; the server
# restarted under load), with every check of tests/workstations/tst_workstations.
#
#   office-drill.sh [SECONDS] [SERVER_DIR]
#
# SECONDS is the length of the load run (default 300); SERVER_DIR the folder of the private
# PostgreSQL server started for the drill (default /tmp/pg-office-drill), stopped at the
# end. Build the targets first:
#   QV_BUILD_DIR=$PWD/build scripts/build.sh qv_workstation tst_workstations
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BUILD_DIR:-$root/build}
seconds=${1:-300}
server_dir=${2:-/tmp/pg-office-drill}
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "office-drill: SECONDS must be a positive number" >&2; exit 2; }
driver=$build/tests/workstations/tst_workstations
[[ -x "$driver" ]] || { echo "office-drill: $driver not built (see the head of this script)" >&2; exit 2; }

eval "$("$root/scripts/pg-test-server.sh" start "$server_dir")"
trap '"$root/scripts/pg-test-server.sh" stop "$server_dir"' EXIT
export QV_TEST_PG QV_REQUIRE_PG=1 QV_TEST_PG_DIR=$server_dir QV_WORKSTATION_SECONDS=$seconds
# The load run and its checks take longer than a test function is allowed by default.
export QTEST_FUNCTION_TIMEOUT=$(( (seconds + 900) * 1000 ))

echo "office-drill: $seconds s of load with 8 workstations, then the faults" >&2
echo "office-drill: load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
status=0
"$driver" -maxwarnings 0 || status=$?
echo "office-drill: load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
exit $status
