#!/usr/bin/env bash
# scripts/check_schema accepts db/schema.sql and refuses each construct MySQL 8 rejects.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
check="$root/scripts/check_schema"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0

"$check" "$root/db/schema.sql" || { echo "FAIL: db/schema.sql has findings"; fail=1; }

# name|statement lines that must be refused
cases=(
    "text literal default|    \`c\` TEXT NOT NULL DEFAULT '',"
    "mediumtext literal default|    \`c\` MEDIUMTEXT DEFAULT 'x',"
    "json literal default|    \`c\` JSON NOT NULL DEFAULT '{}',"
    "tinyint column|    \`status\` TINYINT UNSIGNED NOT NULL DEFAULT 0,"
    "int column|    \`weigh\` INT NOT NULL DEFAULT 0,"
    "lowercase smallint|    sort smallint not null default 0,"
    "create or replace|CREATE OR REPLACE TABLE \`t\` ("
    "mariadb-only type|    \`ip\` INET6 NOT NULL,"
)
for c in "${cases[@]}"; do
    name="${c%%|*}"
    printf 'CREATE TABLE `t` (\n    `id` BIGINT NOT NULL,\n%s\n    PRIMARY KEY (`id`)\n);\n' "${c#*|}" >"$tmp/bad.sql"
    if "$check" "$tmp/bad.sql" >"$tmp/out" 2>&1; then
        echo "FAIL: $name was accepted"
        fail=1
    elif ! grep -q 'bad.sql:3:' "$tmp/out"; then
        echo "FAIL: $name reported on the wrong line: $(cat "$tmp/out")"
        fail=1
    fi
done

# Accepted forms: an expression default on TEXT, a literal default on VARCHAR, a keyword in a comment
# or a string, key lines.
cat >"$tmp/good.sql" <<'SQL'
CREATE TABLE `t` (
    `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
    `body` TEXT NOT NULL DEFAULT (''),
    `name` VARCHAR(255) NOT NULL DEFAULT 'INT column', -- an INT in a comment
    `flag` CHAR(1) NOT NULL DEFAULT '0',
    PRIMARY KEY (`id`),
    KEY `name` (`name`)
) ENGINE = InnoDB COMMENT = 'TINYINT in a comment';
SQL
"$check" "$tmp/good.sql" || { echo "FAIL: accepted forms were refused"; fail=1; }
exit "$fail"
