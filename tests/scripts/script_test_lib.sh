# Shared by the script tests (sourced after scripts/lib.sh): a check that records a failure and goes
# on, and the client of the test MariaDB that scripts/test starts.

fail=0
# Runs "$2..." and records "FAIL: $1" when it fails; the test ends with `exit "$fail"` or its own check.
check() {
    local what="$1"
    shift
    if ! "$@"; then
        echo "FAIL: $what"
        fail=1
    fi
}

# Stops the test loudly when scripts/test's MariaDB (and, with "redis", its Redis) is not named.
require_test_services() {
    [[ -n ${VELMO_TEST_MYSQL_SOCKET:-}${VELMO_TEST_MYSQL_PORT:-} ]] ||
        { echo "FAIL: no test MariaDB (VELMO_TEST_MYSQL_*)"; exit 1; }
    if [[ ${1:-} == redis ]]; then
        [[ -n ${VELMO_TEST_REDIS_PORT:-} ]] || { echo "FAIL: no test Redis (VELMO_TEST_REDIS_*)"; exit 1; }
    fi
}

# The mariadb client on the test server, batch output without column names.
test_sql() {
    if [[ -n ${VELMO_TEST_MYSQL_SOCKET:-} ]]; then
        mariadb --no-defaults -S "$VELMO_TEST_MYSQL_SOCKET" -u"${VELMO_TEST_MYSQL_USER:-root}" -N -B "$@"
    else
        mariadb --no-defaults -h "${VELMO_TEST_MYSQL_HOST:-127.0.0.1}" -P "$VELMO_TEST_MYSQL_PORT" \
            -u"${VELMO_TEST_MYSQL_USER:-root}" ${VELMO_TEST_MYSQL_PASS:+-p"$VELMO_TEST_MYSQL_PASS"} -N -B "$@"
    fi
}

# The [database.default] lines of a settings file for the test server and database $1.
test_db_toml() {
    echo "[database.default]"
    if [[ -n ${VELMO_TEST_MYSQL_SOCKET:-} ]]; then
        echo "socket = \"$VELMO_TEST_MYSQL_SOCKET\""
    else
        echo "host = \"${VELMO_TEST_MYSQL_HOST:-127.0.0.1}\""
        echo "port = $VELMO_TEST_MYSQL_PORT"
    fi
    echo "user = \"${VELMO_TEST_MYSQL_USER:-root}\""
    echo "pass = \"${VELMO_TEST_MYSQL_PASS:-}\""
    echo "name = \"$1\""
}
