#!/usr/bin/env bash
# The descriptions the server serves, read by the API tools of tests/apitools (installed by scripts/test):
# both validate (swagger-cli for Swagger 2.0 and OpenAPI 3.0, Redocly's lint for both), and a client
# typed by openapi-typescript from openapi.json type-checks with --strict.
# Argument: the velmo executable to run (the build under test).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/lib.sh"
bin="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
tools="$root/tests/apitools/node_modules/.bin"
[[ -x $tools/swagger-cli && -x $tools/redocly && -x $tools/openapi-typescript && -x $tools/tsc ]] ||
    die "the API tools are not installed: scripts/test installs them into tests/apitools"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/velmo-apidoc.XXXXXX")"
server=""
cleanup() {
    [[ -n $server ]] && proc_alive "$server" && kill "$server" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
port="$(free_port)"
# The descriptions need no database: the server starts without one and serves them.
cat >"$tmp/config.toml" <<TOML
[server]
Address = "127.0.0.1:$port"
[token.system]
EncryptKey = "apidescription16"
TOML
"$bin" --config "$tmp/config.toml" >"$tmp/server.out" 2>&1 &
server=$!
for _ in $(seq 100); do
    curl -sf "http://127.0.0.1:$port/swagger/openapi.json" -o "$tmp/openapi.json" && break
    sleep 0.1
done
curl -sf "http://127.0.0.1:$port/swagger/swagger.json" -o "$tmp/swagger.json" || {
    cat "$tmp/server.out"
    die "the server did not serve its descriptions"
}

fail=0
run() {
    local what="$1"
    shift
    if ! "$@" >"$tmp/out" 2>&1; then
        cat "$tmp/out"
        echo "FAIL: $what"
        fail=1
    fi
}
cd "$tmp"
run "swagger-cli validates swagger.json" "$tools/swagger-cli" validate swagger.json
run "swagger-cli validates openapi.json" "$tools/swagger-cli" validate openapi.json
run "redocly lint finds nothing in either" env REDOCLY_TELEMETRY=off REDOCLY_SUPPRESS_UPDATE_NOTICE=true \
    "$tools/redocly" lint --config "$root/tests/apitools/redocly.yaml" --max-problems 50 swagger.json openapi.json
grep -qE "You have [0-9]+ warnings?" "$tmp/out" && { cat "$tmp/out"; echo "FAIL: redocly lint warns"; fail=1; }
run "openapi-typescript reads openapi.json" "$tools/openapi-typescript" openapi.json -o api.d.ts
cp "$root/tests/apitools/client_check.ts" "$root/tests/apitools/tsconfig.json" .
run "the typed client passes tsc --strict" "$tools/tsc" -p tsconfig.json
((fail == 0)) && echo "API descriptions: valid, lint-clean, typed client checks"
exit "$fail"
