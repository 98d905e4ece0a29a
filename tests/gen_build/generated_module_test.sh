#!/usr/bin/env bash
# A generated module runs: in a copy of the source tree, the server under test imports a plain table
# and a tree table (with a keyword and a non-identifier column), generates them into the module "shop",
# the copy is built, and the new server serves list, get, add, edit and delete of both through the
# access check to a user whose role holds the generated menu rules; the front-end files name the
# fields as the replies do; a removed registration file unbinds the module at the next build.
# Argument: the velmo executable under test. Needs the test MariaDB (VELMO_TEST_MYSQL_*). Slow: it
# builds the whole server once more (label gen_build).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/lib.sh"
source "$root/tests/scripts/script_test_lib.sh"
bin="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

require_test_services

tmp="$(mktemp -d "${TMPDIR:-/tmp}/velmo-gen.XXXXXX")"
db="velmo_gen_$$"
sql() { test_sql "$@"; }
server=""
cleanup() {
    [[ -n $server ]] && proc_alive "$server" && kill -KILL "$server" 2>/dev/null
    sql -e "DROP DATABASE IF EXISTS $db" || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# The copy: what a build and a running server read. The generated code lands below it.
tree="$tmp/tree"
mkdir -p "$tree" "$tmp/ui"
(cd "$root" && tar cf - CMakeLists.txt cmake src swagger templates config db scripts) | tar xf - -C "$tree"

sql -e "CREATE DATABASE $db CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"
sql "$db" <"$root/db/schema.sql"
sql "$db" <"$root/db/seed.sql"
sql "$db" -e "UPDATE sys_user SET user_password = '$(encrypt_password Gen_Admin1 genSalt01)', user_salt = 'genSalt01' WHERE id = 1"
sql "$db" -e "UPDATE sys_job SET status = 1"
sql "$db" -e "CREATE TABLE shop_goods (
    id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY COMMENT 'id',
    goods_name VARCHAR(64) NOT NULL DEFAULT '' COMMENT '名称',
    class VARCHAR(32) NOT NULL DEFAULT '' COMMENT '类别',
    \`dept-id\` INT NOT NULL DEFAULT 0 COMMENT '部门',
    user2name VARCHAR(32) NOT NULL DEFAULT '' COMMENT '联系人'
) COMMENT '商品'"
sql "$db" -e "CREATE TABLE shop_cate (
    id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY COMMENT 'id',
    parent_id BIGINT UNSIGNED NOT NULL DEFAULT 0 COMMENT '上级',
    cate_name VARCHAR(64) NOT NULL DEFAULT '' COMMENT '名称',
    \`default\` INT NOT NULL DEFAULT 0 COMMENT '默认'
) COMMENT '分类'"

port="$(free_port)"
cat >"$tree/config.toml" <<EOF
[server]
Address = "127.0.0.1:$port"
[logger]
level = "info"
[system]
notCheckAuthAdminIds = [1]
$(test_db_toml "$db")
[token.system]
EncryptKey = "velmo-gen-build-tests-cipher-key"
[enforcer]
modelFile = "config/rbac_model.conf"
policyFile = "config/rbac_policy.csv"
[gen]
author = "tester"
moduleName = "shop"
packageName = "velmo/app/shop"
autoRemovePre = true
tablePrefix = "shop_"
templatePath = "templates/gen"
frontDir = "$tmp/ui"
EOF

start() { # the executable to run from the copy
    (cd "$tree" && exec env VELMO_DEBUG=1 "$1" --config config.toml) >>"$tmp/server.out" 2>&1 &
    server=$!
    wait_for "$server" 60 curl -sf -o /dev/null "http://127.0.0.1:$port/captcha/get" ||
        { tail -n 30 "$tmp/server.out"; echo "FAIL: the server did not start"; exit 1; }
}
stop() { kill -TERM "$server"; wait_gone "$server" 20 || kill -KILL "$server"; server=""; }
B="http://127.0.0.1:$port"
sign_in() {
    curl -s "$B/system/login" -H 'Content-Type: application/json' \
        -d "{\"username\":\"$1\",\"password\":\"$2\",\"verifyKey\":\"k\",\"verifyCode\":\"1\"}" | jq -r '.data.token // empty'
}
call() { # method path token [body]
    curl -s -X "$1" "$B$2" -H "Authorization: Bearer $3" -H 'Content-Type: application/json' ${4:+-d "$4"}
}
build() {
    cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Debug -DVELMO_TESTS=OFF >"$tmp/build.log" 2>&1 &&
        cmake --build "$tree/build" -j"${VELMO_JOBS:-$(nproc)}" >>"$tmp/build.log" 2>&1 ||
        { tail -n 40 "$tmp/build.log"; echo "FAIL: the copy does not build"; exit 1; }
}

# ---- generate with the server under test ----
start "$bin"
admin="$(sign_in admin Gen_Admin1)"
check "the import succeeds" test "$(call POST /system/tools/gen/importTableSave "$admin" '{"tables":"shop_goods,shop_cate"}' | jq -r .code)" = 0
edit_table() { # table tplCategory tree-options
    local id columns names body
    id="$(sql "$db" -e "SELECT table_id FROM tools_gen_table WHERE table_name = '$1'")"
    columns="$(call GET "/system/tools/gen/columnList?tableId=$id" "$admin" | jq -c .data.rows)"
    names="$(call GET "/system/tools/gen/columnList?tableId=$id" "$admin" | jq -c '.data.info | {className, businessName, functionName}')"
    body="$(jq -nc --argjson id "$id" --arg t "$1" --arg cat "$2" --argjson cols "$columns" --argjson tree "$3" \
        --argjson names "$names" \
        '{tableId: $id, tableName: $t, tableComment: $t, functionAuthor: "tester", tplCategory: $cat,
          packageName: "velmo/app/shop", moduleName: "shop", columns: $cols} + $names + $tree')"
    check "the settings of $1 are saved" test "$(call PUT /system/tools/gen/editSave "$admin" "$body" | jq -r .code)" = 0
    table_id="$id"
}
edit_table shop_goods crud '{}'
goods="$table_id"
edit_table shop_cate tree '{"tree_code":"id","tree_parent_code":"parentId","tree_name":"cateName"}'
cate="$table_id"
reply="$(call PUT /system/tools/gen/batchGenCode "$admin" "{\"ids\":[$goods,$cate]}")"
check "the generation succeeds ($reply)" test "$(jq -r .code <<<"$reply")" = 0
check "the registration file is written" grep -q 'import _ "velmo/app/shop/router"' "$tree/router/shop.go"
check "the log names the next step" grep -q "run scripts/run to build it and restart the server" "$tmp/server.out"
stop

# ---- build the copy with the generated module and serve it ----
build
start "$tree/build/velmo"
admin="$(sign_in admin Gen_Admin1)"
rules="$(sql "$db" -e "SELECT GROUP_CONCAT(id) FROM sys_auth_rule WHERE name LIKE 'system/shop/%'")"
check "the menu script added rules for both tables ($rules)" test "$(tr ',' '\n' <<<"$rules" | wc -l)" -ge 10
call POST /system/auth/addRole "$admin" "{\"roleName\":\"shopRole\",\"status\":1,\"roleSort\":1,\"menuIds\":[$rules]}" >/dev/null
role="$(sql "$db" -e "SELECT id FROM sys_role WHERE name = 'shopRole'")"
call POST /system/auth/addUser "$admin" "{\"userName\":\"clerk\",\"password\":\"Clerk_123\",\"nickName\":\"c\",\"deptId\":101,\"phonenumber\":\"13700000001\",\"roleIds\":[$role],\"status\":1,\"isAdmin\":1}" >/dev/null
clerk="$(sign_in clerk Clerk_123)"
nobody_reply="$(call GET /system/shop/goods/list "$(call POST /system/auth/addUser "$admin" '{"userName":"nobody","password":"Nobody_12","nickName":"n","deptId":101,"phonenumber":"13700000002","status":1,"isAdmin":1}' >/dev/null; sign_in nobody Nobody_12)")"
check "a user without the rules is refused" test "$(jq -r .msg <<<"$nobody_reply")" = "没有访问权限"

crud() { # business add-body edit-field
    local base="/system/shop/$1" out id
    out="$(call POST "$base/add" "$clerk" "$2")"
    check "$1: add ($out)" test "$(jq -r .code <<<"$out")" = 0
    out="$(call GET "$base/list" "$clerk")"
    check "$1: list ($out)" test "$(jq -r .code <<<"$out")" = 0
    id="$(jq -r '.data.list[0].id' <<<"$out")"
    jq -r '.data.list[0] | keys[]' <<<"$out" | sort >"$tmp/$1.keys"
    out="$(call GET "$base/get?id=$id" "$clerk")"
    check "$1: get ($out)" test "$(jq -r .code <<<"$out")" = 0
    out="$(call PUT "$base/edit" "$clerk" "$(jq -c --argjson id "$id" '. + {id: $id}' <<<"$2" | jq -c "$3")")"
    check "$1: edit ($out)" test "$(jq -r .code <<<"$out")" = 0
    out="$(call DELETE "$base/delete" "$clerk" "{\"ids\":[$id]}")"
    check "$1: delete ($out)" test "$(jq -r .code <<<"$out")" = 0
}
crud goods '{"goodsName":"茶","class":"饮品","deptId":3,"user2Name":"李"}' '.goodsName = "绿茶"'
crud cate '{"parentId":0,"cateName":"饮品","default":1}' '.cateName = "茶饮"'
titles="$(sql "$db" -e "SELECT COUNT(DISTINCT title) FROM sys_oper_log WHERE oper_name = 'clerk' AND title <> ''")"
check "the calls have their operation-log titles ($titles)" test "$titles" -ge 8

# The front-end files name each field as the replies do.
for business in goods cate; do
    vue="$(find "$tmp/ui" -path "*/$business/list/index.vue")"
    grep -oE 'prop="[^"]+"' "$vue" | sed 's/prop="//; s/"$//' | sort -u >"$tmp/$business.props"
    check "every field of the $business page is a reply key ($(comm -23 "$tmp/$business.props" "$tmp/$business.keys" | tr '\n' ' '))" \
        test -z "$(comm -23 "$tmp/$business.props" "$tmp/$business.keys")"
done
stop

# ---- a removed registration file unbinds the module ----
rm "$tree/router/shop.go"
build
start "$tree/build/velmo"
check "without its registration file the module's routes are gone" \
    test "$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $(sign_in admin Gen_Admin1)" "$B/system/shop/goods/list")" = 404
stop

((fail == 0)) || { tail -n 30 "$tmp/server.out"; exit 1; }
echo "ok: rules $rules; goods keys $(tr "\n" " " <"$tmp/goods.keys"); cate keys $(tr "\n" " " <"$tmp/cate.keys"); $titles titles"
