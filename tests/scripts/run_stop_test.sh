#!/usr/bin/env bash
# scripts/run starts the server and a private MariaDB that is not the server's child, prints where
# everything is, and scripts/stop then stops both within a few seconds and says so.
# Argument: the velmo executable to run (the build under test).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/lib.sh"
source "$root/tests/scripts/script_test_lib.sh"
bin="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/velmo-run.XXXXXX")"
export VELMO_VAR="$tmp/var" VELMO_CONFIG="$tmp/config.toml" VELMO_BIN="$bin"
export VELMO_ADDRESS="127.0.0.1:$(free_port)"
unset VELMO_DEBUG VELMO_ADMIN_PASSWORD
started=()
cleanup() {
    local pid
    for pid in "${started[@]}"; do proc_alive "$pid" && kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT

if ! "$root/scripts/run" >"$tmp/run.out" 2>&1; then
    cat "$tmp/run.out"
    tail -n 30 "$VELMO_VAR/velmo.out" 2>/dev/null || true
    echo "FAIL: scripts/run failed"
    exit 1
fi
server="$(cat "$VELMO_VAR/velmo.pid")"
db="$(cat "$VELMO_VAR/mysql/mysqld.pid")"
started=("$server" "$db")

# The block at the end names everything a new user looks for, the password of the first run included.
block="$(tail -n 13 "$tmp/run.out")"
for line in "Console:       http://$VELMO_ADDRESS/console/" "Address:       http://$VELMO_ADDRESS" "API page:      http://$VELMO_ADDRESS/swagger/" \
    "Administrator: admin / " "Log file:      $VELMO_VAR/log/velmo_" "Sessions:      process memory" \
    "Cache:         process memory" "Database:      private MariaDB in $VELMO_VAR/mysql" "Stop:          scripts/stop"; do
    check "the closing block shows '$line'" grep -qF -- "$line" <<<"$block"
done
password="$(sed -n 's/^  Administrator: admin \/ \([A-Za-z0-9]*\) .*/\1/p' <<<"$block")"
check "a 16-character password is shown" test "${#password}" -eq 16
check "the password is in no file" bash -c "! grep -rqF -- '$password' '$VELMO_VAR' '$VELMO_CONFIG'"

check "the server runs" proc_alive "$server"
check "MariaDB runs" proc_alive "$db"
db_parent="$(sed -E 's/^.*\) [A-Za-z] ([0-9]+) .*$/\1/' "/proc/$db/stat")"
check "MariaDB is no child of the server" test "$db_parent" != "$server"
check "MariaDB has a session of its own" test "$(ps -o sid= -p "$db" | tr -d ' ')" = "$db"

# The log file receives the request lines while the server runs (within about a second).
log_file="$(sed -n 's/^  Log file:      \(\S*\) .*/\1/p' <<<"$block")"
for _ in $(seq 50); do
    grep -q 'GET /captcha/get 200 code=0 ' "$log_file" 2>/dev/null && break
    sleep 0.2
done
check "the request line reached $log_file" grep -q 'GET /captcha/get 200 code=0 ' "$log_file"

check "the API description lists the sign-in" \
    bash -c "curl -s 'http://$VELMO_ADDRESS/swagger/swagger.json' | grep -q '\"/system/login\"'"

# A second scripts/run replaces the running server by a new one (what a rebuild after a generation needs).
"$root/scripts/run" >"$tmp/run2.out" 2>&1 || { cat "$tmp/run2.out"; echo "FAIL: a second scripts/run failed"; fail=1; }
old_server="$server"
server="$(cat "$VELMO_VAR/velmo.pid")"
started+=("$server")
check "a second scripts/run stops the running server" bash -c "! kill -0 $old_server 2>/dev/null || grep -q ') Z' /proc/$old_server/stat"
check "a second scripts/run says so" grep -qF "stopping the running server (pid $old_server)" "$tmp/run2.out"
check "a second scripts/run starts a new server" test "$server" != "$old_server"
check "the new server answers" curl -sf -o /dev/null "http://$VELMO_ADDRESS/captcha/get"

VELMO_ADMIN_PASSWORD="Changed-Pw-42" "$root/scripts/run" --set-admin-password >"$tmp/pw.out" 2>&1 ||
    { cat "$tmp/pw.out"; echo "FAIL: --set-admin-password failed"; fail=1; }
check "--set-admin-password reports the new password" grep -qF "New password:  Changed-Pw-42" "$tmp/pw.out"

t0=$SECONDS
"$root/scripts/stop" >"$tmp/stop.out" 2>&1 || { cat "$tmp/stop.out"; echo "FAIL: scripts/stop failed"; fail=1; }
elapsed=$((SECONDS - t0))
check "scripts/stop took ${elapsed}s, not a few seconds" test "$elapsed" -le 15
check "the server has stopped" bash -c "! kill -0 $server 2>/dev/null || grep -q '^[^ ]* ([^)]*) Z' /proc/$server/stat"
check "MariaDB has stopped" bash -c "! kill -0 $db 2>/dev/null || grep -q ') Z' /proc/$db/stat"
check "scripts/stop says the server stopped" grep -qF "server (pid $server) stopped" "$tmp/stop.out"
check "scripts/stop says MariaDB stopped" grep -qF "private MariaDB (pid $db) stopped" "$tmp/stop.out"

"$root/scripts/stop" >"$tmp/stop2.out" 2>&1 || { echo "FAIL: a second scripts/stop failed"; fail=1; }
check "a second scripts/stop finds nothing running" grep -qF "server is not running" "$tmp/stop2.out"
((fail)) && { echo "--- scripts/run"; cat "$tmp/run.out"; echo "--- scripts/stop"; cat "$tmp/stop.out"; }
exit "$fail"
