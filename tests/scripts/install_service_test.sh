#!/usr/bin/env bash
# `cmake --install` into a temporary prefix gives a server that starts from there with the installed
# settings (no --config, another working folder) and answers /healthz; /readyz follows its database
# down and up again; /metrics passes promtool; a request id reaches the reply and the log; the
# installed unit names the prefix's paths.
# Argument: the velmo executable of the build under test (its build folder is installed).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/lib.sh"
source "$root/tests/scripts/script_test_lib.sh"
build_dir="$(cd "$(dirname "$1")" && pwd)"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/velmo-install.XXXXXX")"
prefix="$tmp/prefix"
server=""
cleanup() {
    [[ -n $server ]] && proc_alive "$server" && kill -KILL "$server" 2>/dev/null
    stop_mariadb "$tmp/mysql" >/dev/null 2>&1 || true
    rm -rf "$tmp"
}
trap cleanup EXIT

cmake --install "$build_dir" --prefix "$prefix" >"$tmp/install.out" || {
    cat "$tmp/install.out"
    echo "FAIL: cmake --install failed"
    exit 1
}
config="$prefix/etc/velmo/config.toml"
for file in bin/velmo etc/velmo/config.toml share/velmo/db/schema.sql share/velmo/db/seed.sql \
    share/velmo/rbac_model.conf share/velmo/rbac_policy.csv share/velmo/config.example.toml \
    share/velmo/templates/gen share/velmo/web/index.html lib/systemd/system/velmo.service var/lib/velmo/public; do
    check "the install has $file" test -e "$prefix/$file"
done
unit="$prefix/lib/systemd/system/velmo.service"
check "the unit starts the installed executable with the installed settings" \
    grep -qxF "ExecStart=$prefix/bin/velmo --config $config" "$unit"
check "the unit restarts on failure" grep -qx "Restart=on-failure" "$unit"
check "the settings name the installed model file" grep -qF "\"$prefix/share/velmo/rbac_model.conf\"" "$config"

# A second install keeps the settings as the operator changed them.
echo "# changed by the operator" >>"$config"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
check "a second install keeps the settings" grep -qx "# changed by the operator" "$config"

start_mariadb "$tmp/mysql" >/dev/null
mariadb_private -e 'CREATE DATABASE velmo CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci'
mariadb_private velmo <"$prefix/share/velmo/db/schema.sql"
mariadb_private velmo <"$prefix/share/velmo/db/seed.sql"

port="$(free_port)"
toml_set "$config" server Address "\"127.0.0.1:$port\""
toml_set "$config" database.default socket "$(toml_quote "$MARIADB_SOCKET")"
toml_set "$config" database.default user '"root"'
base="http://127.0.0.1:$port"

mkdir "$tmp/elsewhere"
start_server() {
    (cd "$tmp/elsewhere" && exec env VELMO_TOKEN_KEY="$(random_alnum 32)" "$prefix/bin/velmo") \
        >"$tmp/velmo.out" 2>&1 &
    server=$!
    if ! wait_for "$server" 60 curl -sf "$base/healthz"; then
        tail -n 30 "$tmp/velmo.out"
        echo "FAIL: the installed server did not answer /healthz"
        exit 1
    fi
}
start_server
check "/healthz answers ok" test "$(curl -s "$base/healthz")" = '{"status":"ok"}'
check "the installed console is served" test "$(curl -s -o /dev/null -w '%{http_code}' "$base/console/")" = 200
check "the installed settings were read" grep -qF "serving on 127.0.0.1:$port" "$tmp/velmo.out"

# Readiness follows the database: 503 naming it while it is stopped, 200 again once it is back.
ready_is() { [[ $(curl -s -o /dev/null -w '%{http_code}' "$base/readyz") == "$1" ]]; }
check "/readyz is 200 with the database up" ready_is 200
stop_mariadb "$tmp/mysql"
check "/readyz turns 503 with the database stopped" wait_for "$server" 15 ready_is 503
check "the 503 names the database" grep -qF '"failing":["database"]' <<<"$(curl -s "$base/readyz")"
check "/healthz stays 200 meanwhile" test "$(curl -s -o /dev/null -w '%{http_code}' "$base/healthz")" = 200
start_mariadb "$tmp/mysql" >/dev/null
check "/readyz is 200 again once the database is back" wait_for "$server" 15 ready_is 200

# The figures pass Prometheus's own reader and its naming rules.
curl -s "$base/metrics" >"$tmp/metrics.txt"
if ! promtool check metrics <"$tmp/metrics.txt" >"$tmp/promtool.out" 2>&1; then
    cat "$tmp/promtool.out"
    echo "FAIL: promtool finds fault with /metrics"
    fail=1
fi
check "/metrics shows the readiness" grep -qx "velmo_ready 1" "$tmp/metrics.txt"

# The request id goes back in the reply and onto the request's log line.
reply_id="$(curl -s -D - -o /dev/null -H 'X-Request-Id: install-check-1' "$base/healthz" |
    sed -n 's/^X-Request-Id: \(.*\)\r$/\1/p')"
check "the reply carries the request id" test "$reply_id" = install-check-1
check "the log line of the request carries its id" \
    wait_for "$server" 5 grep -qE 'GET /healthz 200 code=- .* req=install-check-1$' "$tmp/velmo.out"

# SIGTERM drains and ends the server with status 0, as the unit's stop expects.
kill -TERM "$server"
rc=0
wait "$server" || rc=$?
check "the server ends with status 0 on SIGTERM (was $rc)" test "$rc" -eq 0
server=""

exit "$fail"
