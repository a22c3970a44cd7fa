#!/usr/bin/env bash
# Builds Quovanta and starts it on the embedded (SQLite) database with the demo data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
QV_BUILD_DIR=$build "$root/scripts/build.sh" quovanta quovanta-cli
bin=$build/bin
if [[ ! -f "$bin/QuovantaWin.INI" ]]; then
    printf '[SETTINGS]\nDBEngine=SQLITE\nServerName=db\\\n' > "$bin/QuovantaWin.INI"
fi
if [[ ! -f "$bin/db/QuovantaDB.sqlite" ]]; then
    "$bin/quovanta-cli" init-db --demo
    "$bin/quovanta-cli" export-tables
fi
exec "$bin/quovanta" "$@"
