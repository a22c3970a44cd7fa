#!/usr/bin/env bash
# Starts or stops a private PostgreSQL server for the test suite.
#
#   pg-test-server.sh start DIR   initialise a cluster in DIR, start it, and print on stdout
#                                 the shell assignment to eval (QV_TEST_PG='host=DIR ...')
#   pg-test-server.sh stop DIR    stop the server of DIR (nothing to do if none runs)
#   pg-test-server.sh restart DIR restart the running server of DIR at once (fast mode: open
#                                 sessions are ended, committed work stays)
#
# The server listens only on a unix socket inside DIR (no TCP), trusts local connections
# of the role "qvtest" (and asks a password of the role "qvpassword" only), and trades
# durability for speed (fsync off). As root it runs as
# the system user "qvtest" (created when missing), since PostgreSQL refuses to run as
# root; otherwise as the current user. Nothing is installed here: see deps.sh.
set -euo pipefail

PGBIN=${QV_PG_BIN:-/usr/lib/postgresql/15/bin}
PORT=${QV_PG_PORT:-55432}
ROLE=qvtest

die() { echo "pg-test-server: $*" >&2; exit 1; }

usage() { die "usage: $0 start|stop|restart DIR"; }

[[ $# -eq 2 ]] || usage
action=$1
[[ -n "$2" ]] || usage
dir=$(realpath -m -- "$2")
# The directory goes into a quoted shell assignment and a libpq connection text.
[[ "$dir" =~ ^[A-Za-z0-9_./-]+$ ]] || die "directory name must contain only letters, digits, '_', '.', '-', '/': $dir"
data=$dir/data

if [[ $(id -u) -eq 0 ]]; then
    run_as=$ROLE
    as_user() { runuser -u "$run_as" -- "$@"; }
else
    run_as=$(id -un)
    as_user() { "$@"; }
fi

start() {
    [[ -x "$PGBIN/initdb" && -x "$PGBIN/pg_ctl" ]] || die "PostgreSQL 15 not found in $PGBIN (run scripts/deps.sh --test)"
    mkdir -p -- "$dir"
    if [[ $(id -u) -eq 0 ]]; then
        if ! id -u "$ROLE" >/dev/null 2>&1; then
            useradd --system --no-create-home --home-dir /nonexistent \
                --shell /usr/sbin/nologin "$ROLE" >&2 || die "cannot create system user $ROLE"
        fi
        chown "$ROLE": "$dir"
        chmod 0755 "$dir"
        as_user test -w "$dir" -a -x "$dir" \
            || die "user $ROLE cannot write $dir (is a parent folder closed to other users?)"
    fi

    if [[ -f "$data/postmaster.pid" ]] && as_user "$PGBIN/pg_ctl" -D "$data" status >/dev/null 2>&1; then
        die "a server already runs in $data"
    fi
    if [[ ! -f "$data/PG_VERSION" ]]; then
        local locale_opt=(--no-locale)
        if locale -a 2>/dev/null | grep -qix 'c.utf-\?8'; then
            locale_opt=(--locale=C.UTF-8)
        fi
        as_user "$PGBIN/initdb" -D "$data" -U "$ROLE" -E UTF8 "${locale_opt[@]}" \
            --auth-local=trust --auth-host=reject >"$dir/initdb.log" 2>&1 \
            || { cat "$dir/initdb.log" >&2; die "initdb failed"; }
        # One role must give its password, so that the tests can see a wrong one refused.
        as_user sed -i '1i local all qvpassword scram-sha-256' "$data/pg_hba.conf"
        cat >>"$data/postgresql.conf" <<CONF
# Private test server: unix socket in its own folder only, speed over durability.
listen_addresses = ''
unix_socket_directories = '$dir'
port = $PORT
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
shared_buffers = 32MB
log_min_messages = warning
CONF
    fi
    as_user "$PGBIN/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 start >&2 \
        || { tail -n 30 "$dir/server.log" >&2 2>/dev/null; die "server did not start"; }
    local tries=0
    until "$PGBIN/pg_isready" -q -h "$dir" -p "$PORT" -U "$ROLE" -d postgres; do
        tries=$((tries + 1))
        [[ $tries -lt 60 ]] || die "server in $dir is not accepting connections"
        sleep 0.5
    done
    echo "QV_TEST_PG='host=$dir port=$PORT user=$ROLE dbname=postgres'"
}

stop() {
    [[ -f "$data/PG_VERSION" ]] || return 0
    if as_user "$PGBIN/pg_ctl" -D "$data" status >/dev/null 2>&1; then
        as_user "$PGBIN/pg_ctl" -D "$data" -m fast -w -t 60 stop >&2
    fi
}

restart() {
    [[ -f "$data/PG_VERSION" ]] || die "no server in $data"
    as_user "$PGBIN/pg_ctl" -D "$data" -l "$dir/server.log" -m fast -w -t 60 restart >&2 \
        || { tail -n 30 "$dir/server.log" >&2 2>/dev/null; die "server did not restart"; }
}

case $action in
start) start ;;
stop) stop ;;
restart) restart ;;
*) usage ;;
esac
