#!/usr/bin/env bash
# Two server processes with cluster.enabled on one database and one Redis act as one system: a captcha
# drawn by one is answered at the other once, a grant revoked at one is refused at the other on the next
# request, a session signed in at one works at the other, a repeating job runs once per second across
# both and goes on within 5 s after its holder is killed, and five failed sign-ins spread over both lock
# the name at both.
# Argument: the velmo executable to run (the build under test). Needs the test MariaDB and Redis that
# scripts/test starts (VELMO_TEST_MYSQL_*, VELMO_TEST_REDIS_*).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/lib.sh"
source "$root/tests/scripts/script_test_lib.sh"
bin="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

require_test_services redis

tmp="$(mktemp -d "${TMPDIR:-/tmp}/velmo-cluster.XXXXXX")"
db="velmo_cluster_$$"
prefix="cluster_test_$$_"
sql() { test_sql "$@"; }
redis() { redis-cli -h "${VELMO_TEST_REDIS_HOST:-127.0.0.1}" -p "$VELMO_TEST_REDIS_PORT" "$@"; }
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do proc_alive "$pid" && kill -KILL "$pid" 2>/dev/null; done
    sql -e "DROP DATABASE IF EXISTS $db" || true
    redis --scan --pattern "${prefix}*" | while read -r key; do redis DEL "$key" >/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT

sql -e "CREATE DATABASE $db CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"
sql "$db" <"$root/db/schema.sql"
sql "$db" <"$root/db/seed.sql"
salt="cluSalt01"
sql "$db" -e "UPDATE sys_user SET user_password = '$(encrypt_password Cluster_Admin1 "$salt")', user_salt = '$salt' WHERE id = 1"
# The seeded job that prunes online rows would only add noise to the job counts.
sql "$db" -e "UPDATE sys_job SET status = 1"

# One settings file per process: the same database, Redis and keys, each its own port.
start_process() {
    local name="$1" port="$2" file="$tmp/$1.toml"
    {
        echo "[server]"
        echo "Address = \"127.0.0.1:$port\""
        echo "[logger]"
        echo "level = \"info\""
        echo "[system]"
        echo "notCheckAuthAdminIds = [1]"
        echo "logSpoolDir = \"$tmp/$name-spool\""  # each process its own
        test_db_toml "$db"
        echo "[redis]"
        echo "open = true"
        echo "[redis.default]"
        echo "Address = \"${VELMO_TEST_REDIS_HOST:-127.0.0.1}:$VELMO_TEST_REDIS_PORT\""
        echo "[token.system]"
        echo "CacheMode = 2"
        echo "CacheKey = \"$prefix\""
        echo "EncryptKey = \"velmo-cluster-tests-cipher-key32\""
        echo "[enforcer]"
        echo "modelFile = \"config/rbac_model.conf\""
        echo "policyFile = \"config/rbac_policy.csv\""
        echo "[cluster]"
        echo "enabled = true"
    } >"$file"
    (cd "$root" && exec "$bin" --config "$file") >"$tmp/$name.out" 2>&1 &
    local pid=$!
    if [[ $name == a ]]; then pids[0]=$pid; else pids[1]=$pid; fi
    wait_for "$pid" 30 curl -sf -o /dev/null "http://127.0.0.1:$port/captcha/get" ||
        { cat "$tmp/$name.out"; echo "FAIL: process $name did not start"; exit 1; }
}
pa="$(free_port)"
start_process a "$pa"
pb="$(free_port)"
while [[ $pb == "$pa" ]]; do pb="$(free_port)"; done
start_process b "$pb"
A="http://127.0.0.1:$pa" B="http://127.0.0.1:$pb"

json() { jq -r "($1) // empty"; }
# A captcha drawn by the process at $1: prints its key and its answer, read from Redis.
captcha() {
    local key
    key="$(curl -s "$1/captcha/get" | json '.data.idKeyC')"
    echo "$key $(redis GET "${prefix}captcha_$key")"
}
sign_in() { # base user password key answer
    curl -s "$1/system/login" -H 'Content-Type: application/json' \
        -d "{\"username\":\"$2\",\"password\":\"$3\",\"verifyKey\":\"$4\",\"verifyCode\":\"$5\"}"
}
call() { # base method path token [body]
    curl -s -X "$2" "$1$3" -H "Authorization: Bearer $4" -H 'Content-Type: application/json' ${5:+-d "$5"}
}

# A captcha of one process is answered at the other, once.
read -r key answer < <(captcha "$A")
check "the captcha's answer is in Redis" test "${#answer}" -eq 4
reply="$(sign_in "$B" admin Cluster_Admin1 "$key" "$answer")"
admin="$(json '.data.token' <<<"$reply" 2>/dev/null || true)"
check "a captcha of A answered at B signs in ($reply)" test -n "$admin"
again="$(sign_in "$A" admin Cluster_Admin1 "$key" "$answer" | json '.code')"
check "the same captcha answered again is refused" test "$again" != 0

# A session signed in at B works at A.
check "B's session works at A" test "$(call "$A" GET /system/user/getInfo "$admin" | json '.code')" = 0

# A grant revoked at A is refused at B on the next request.
call "$A" POST /system/auth/addRole "$admin" '{"roleName":"clusterRole","status":1,"roleSort":1,"menuIds":[1401]}' >/dev/null
role="$(call "$A" GET "/system/auth/roleList?roleName=clusterRole" "$admin" | json '.data.list[0].id')"
call "$A" POST /system/auth/addUser "$admin" "{\"userName\":\"member\",\"password\":\"Member_123\",\"nickName\":\"m\",\"deptId\":101,\"phonenumber\":\"13900000001\",\"roleIds\":[$role],\"status\":1,\"isAdmin\":1}" >/dev/null
read -r key answer < <(captcha "$B")
member="$(sign_in "$B" member Member_123 "$key" "$answer" | json '.data.token')"
check "the granted list is open at B" test "$(call "$B" GET /system/auth/roleList "$member" | json '.code')" = 0
call "$A" PUT /system/auth/editRole "$admin" "{\"roleId\":$role,\"roleName\":\"clusterRole\",\"status\":1,\"roleSort\":1,\"menuIds\":[]}" >/dev/null
check "the grant revoked at A is refused at B" test "$(call "$B" GET /system/auth/roleList "$member" | json '.msg')" = "没有访问权限"

# A repeating job started through A runs once a second across both processes.
call "$B" POST /system/monitor/job/add "$admin" '{"jobName":"tick","invokeTarget":"test1","cronExpression":"* * * * * *","misfirePolicy":1,"status":1}' >/dev/null
job="$(sql "$db" -e "SELECT job_id FROM sys_job WHERE job_name = 'tick'")"
check "the job starts ($job)" test "$(call "$A" PUT "/system/monitor/job/start?id=$job" "$admin" | json '.code')" = 0
runs() { grep -c "无参测试" "$tmp/$1.out" || true; }
sleep 1
before=$(($(runs a) + $(runs b)))
sleep 6
after=$(($(runs a) + $(runs b)))
check "six seconds give about six runs in all, not twelve ($((after - before)))" test $((after - before)) -ge 4 -a $((after - before)) -le 8
check "one process runs them" test "$(runs a)" -eq 0 -o "$(runs b)" -eq 0
if [[ $(runs a) -gt 0 ]]; then holder=0 other=b; else holder=1 other=a; fi
kill -KILL "${pids[$holder]}"
killed_at=$(date +%s)
runs_before=$(runs "$other")
for _ in $(seq 60); do
    [[ $(runs "$other") -gt $runs_before ]] && break
    sleep 0.1
done
took=$(($(date +%s) - killed_at))
check "the other process runs the job within 5 s of the holder's death (${took}s)" test "$(runs "$other")" -gt "$runs_before" -a "$took" -le 5
survivor="$([[ $other == a ]] && echo "$A" || echo "$B")"
call "$survivor" PUT "/system/monitor/job/stop?id=$job" "$admin" >/dev/null
sleep 1.5
stopped=$(runs "$other")
sleep 2
check "a stopped job stops" test "$(runs "$other")" -le $((stopped + 1))

# Restart the killed process: five failed sign-ins spread over both lock the name at both.
if [[ $other == a ]]; then start_process b "$pb"; else start_process a "$pa"; fi
for i in 1 2 3 4 5; do
    base="$([[ $((i % 2)) == 0 ]] && echo "$A" || echo "$B")"
    read -r key answer < <(captcha "$base")
    sign_in "$base" member wrong_pass1 "$key" "$answer" >/dev/null
done
for base in "$A" "$B"; do
    read -r key answer < <(captcha "$base")
    msg="$(sign_in "$base" member Member_123 "$key" "$answer" | json '.msg')"
    check "the name is locked at $base ($msg)" test "$msg" = "登录失败次数过多，账号已锁定10分钟，请稍后再试"
done

if ((fail)); then
    tail -n 20 "$tmp/a.out" "$tmp/b.out"
    exit 1
fi
echo "ok: $((after - before)) runs in 6 s across both; takeover after ${took}s"
