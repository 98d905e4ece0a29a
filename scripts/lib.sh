# Shared shell functions of scripts/run, scripts/test and bench/run. Source it; do not run it.
#
#   ensure_packages [extra...]        install the missing build and run-time packages (Debian 12)
#   build <dir> <cmake args...>       configure and build the tree into <dir>
#   free_port                         print a TCP port on 127.0.0.1 that nothing uses
#   start_mariadb <dir> [port]        private MariaDB with its files below <dir>
#   stop_mariadb [dir]                stop it again
#   start_redis <dir> <port>          private Redis with its files below <dir>
#   stop_redis                        stop it again
#   random_alnum <n>                  n random letters and digits from /dev/urandom
#   toml_get / toml_set               read or replace one key of a TOML file

set -euo pipefail

VELMO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Every package the build, the tests, the benchmark and the server need. The one list for all scripts.
VELMO_PACKAGES=(
    cmake g++ make pkg-config
    libboost-dev nlohmann-json3-dev libtomlplusplus-dev libspdlog-dev libfmt-dev
    libmariadb-dev libhiredis-dev libssl-dev libcurl4-openssl-dev libgd-dev fonts-dejavu-core
    libgtest-dev libgmock-dev libbenchmark-dev wrk
    mariadb-server mariadb-client redis-server
    curl tzdata ca-certificates
)

log() { printf '[velmo] %s\n' "$*" >&2; }
die() {
    printf '[velmo] error: %s\n' "$*" >&2
    exit 1
}

# Runs a command as root: directly when we are root, through sudo otherwise.
as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        die "need root or sudo to run: $*"
    fi
}

ensure_packages() {
    local missing=() pkg status
    for pkg in "${VELMO_PACKAGES[@]}" "$@"; do
        status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
        [[ $status == "install ok installed" ]] || missing+=("$pkg")
    done
    if ((${#missing[@]} == 0)); then
        return 0
    fi
    log "installing: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}" </dev/null
}

build() {
    local dir="$1"
    shift
    local jobs
    jobs="$(nproc 2>/dev/null || echo 2)"
    cmake -S "$VELMO_ROOT" -B "$dir" "$@"
    cmake --build "$dir" -j"$jobs"
}

random_alnum() {
    local n="$1" out=""
    # tr drops everything but letters and digits; read in chunks until there are enough.
    while ((${#out} < n)); do
        out+="$(head -c 256 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9')"
    done
    printf '%s' "${out:0:n}"
}

md5hex() { printf '%s' "$1" | md5sum | cut -c1-32; }

# The stored password hash of the users table: md5hex(md5hex(password) + md5hex(salt)).
encrypt_password() { md5hex "$(md5hex "$1")$(md5hex "$2")"; }

# Ports in use are read from the kernel's socket tables (any state, so TIME_WAIT ports are avoided
# too). A port is only reserved once something listens on it: start each service before asking for
# the next port.
port_in_use() {
    local tables=() t
    for t in /proc/net/tcp /proc/net/tcp6; do
        [[ -r $t ]] && tables+=("$t")
    done
    ((${#tables[@]})) || return 1
    awk -v want="$(printf ':%04X' "$1")" 'FNR > 1 && substr($2, length($2) - 4) == want { found = 1 }
        END { exit found ? 0 : 1 }' "${tables[@]}"
}

free_port() {
    local port tries=0
    while ((tries++ < 200)); do
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
        port_in_use "$port" && continue
        printf '%s\n' "$port"
        return 0
    done
    die "no free TCP port found"
}

# Waits up to $2 seconds (default 30) until command "$3..." succeeds while process $1 lives.
wait_for() {
    local pid="$1" secs="$2"
    shift 2
    local deadline=$((SECONDS + secs))
    while ((SECONDS < deadline)); do
        "$@" >/dev/null 2>&1 && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.2
    done
    "$@" >/dev/null 2>&1
}

# ---- MariaDB ---------------------------------------------------------------------------------------

# Set by start_mariadb: the folder, the socket, the TCP port ("" when socket only) and the pid.
MARIADB_DIR=""
MARIADB_SOCKET=""
MARIADB_PORT=""
MARIADB_PID=""

# mariadb client as root over the socket of the private instance.
mariadb_private() { mariadb --no-defaults -S "$MARIADB_SOCKET" -uroot "$@"; }

mariadb_alive() { mariadb-admin --no-defaults -S "$1" -uroot --connect-timeout=2 ping; }

# Starts a private server whose data, socket, pid file and log all lie below <dir>; creates the data
# folder on first use. With a port it also listens on 127.0.0.1:<port>, else on the socket only.
# Returns once the server answers; on failure prints its log and fails.
start_mariadb() {
    local dir port user
    dir="$(mkdir -p "$1" && cd "$1" && pwd)"
    port="${2:-}"
    user="$(id -un)"
    MARIADB_DIR="$dir"
    MARIADB_SOCKET="$dir/mysqld.sock"
    MARIADB_PORT="$port"
    # A Unix socket path is limited to 107 bytes.
    ((${#MARIADB_SOCKET} < 108)) || die "socket path too long: $MARIADB_SOCKET"

    if [[ -e $dir/mysqld.pid ]] && mariadb_alive "$MARIADB_SOCKET" >/dev/null 2>&1; then
        MARIADB_PID="$(cat "$dir/mysqld.pid")"
        log "MariaDB already running in $dir (pid $MARIADB_PID)"
        return 0
    fi
    if [[ ! -d $dir/data/mysql ]]; then
        rm -rf "$dir/data"
        # --force: make the accounts without looking up this host's name, which fails on machines
        # whose name is in no hosts file.
        if ! mariadb-install-db --no-defaults --datadir="$dir/data" --user="$user" \
            --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve --force \
            >"$dir/install.log" 2>&1; then
            cat "$dir/install.log" >&2
            die "mariadb-install-db failed in $dir"
        fi
    fi
    local net=(--skip-networking)
    [[ -n $port ]] && net=(--port="$port" --bind-address=127.0.0.1)
    rm -f "$MARIADB_SOCKET" "$dir/mysqld.pid"
    # setsid: the server must outlive scripts/run, which replaces itself with the Velmo server.
    setsid mariadbd --no-defaults --datadir="$dir/data" --user="$user" --socket="$MARIADB_SOCKET" \
        --pid-file="$dir/mysqld.pid" --log-error="$dir/mariadbd.log" "${net[@]}" \
        --skip-name-resolve --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
        --innodb-buffer-pool-size=128M </dev/null >>"$dir/mariadbd.out" 2>&1 &
    MARIADB_PID=$!
    if ! wait_for "$MARIADB_PID" 30 mariadb_alive "$MARIADB_SOCKET"; then
        log "MariaDB did not come up; its log follows"
        cat "$dir/mariadbd.log" "$dir/mariadbd.out" >&2 2>/dev/null || true
        kill "$MARIADB_PID" 2>/dev/null || true
        MARIADB_PID=""
        die "MariaDB failed to start in $dir"
    fi
    # TCP clients from 127.0.0.1 match no 'localhost' account (names are not resolved).
    if [[ -n $port ]]; then
        mariadb_private -e "CREATE USER IF NOT EXISTS 'root'@'127.0.0.1';
            GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;"
    fi
    log "MariaDB running in $dir (pid $MARIADB_PID${port:+, port $port})"
}

stop_mariadb() {
    local dir="${1:-$MARIADB_DIR}"
    [[ -n $dir ]] || return 0
    local sock="$dir/mysqld.sock" pid=""
    [[ -r $dir/mysqld.pid ]] && pid="$(cat "$dir/mysqld.pid" 2>/dev/null || true)"
    [[ -z $pid && $dir == "$MARIADB_DIR" ]] && pid="$MARIADB_PID"
    mariadb-admin --no-defaults -S "$sock" -uroot --connect-timeout=2 shutdown >/dev/null 2>&1 || true
    if [[ -n $pid ]]; then
        local i
        for ((i = 0; i < 150; i++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.2
        done
        if kill -0 "$pid" 2>/dev/null; then
            log "MariaDB (pid $pid) did not stop; killing it"
            kill -9 "$pid" 2>/dev/null || true
        fi
    fi
    if [[ $dir == "$MARIADB_DIR" ]]; then
        MARIADB_PID=""
    fi
}

# ---- Redis -----------------------------------------------------------------------------------------

REDIS_DIR=""
REDIS_PORT=""
REDIS_PID=""

redis_alive() { [[ $(redis-cli -h 127.0.0.1 -p "$1" ping 2>/dev/null) == PONG ]]; }

start_redis() {
    local dir port
    dir="$(mkdir -p "$1" && cd "$1" && pwd)"
    port="$2"
    REDIS_DIR="$dir"
    REDIS_PORT="$port"
    redis-server --port "$port" --bind 127.0.0.1 --save '' --appendonly no --dir "$dir" \
        --daemonize no --logfile "$dir/redis.log" </dev/null >/dev/null 2>&1 &
    REDIS_PID=$!
    if ! wait_for "$REDIS_PID" 30 redis_alive "$port"; then
        log "Redis did not come up; its log follows"
        cat "$dir/redis.log" >&2 2>/dev/null || true
        kill "$REDIS_PID" 2>/dev/null || true
        REDIS_PID=""
        die "Redis failed to start on port $port"
    fi
    log "Redis running in $dir (pid $REDIS_PID, port $port)"
}

stop_redis() {
    [[ -n $REDIS_PID ]] || return 0
    redis-cli -h 127.0.0.1 -p "$REDIS_PORT" shutdown nosave >/dev/null 2>&1 || kill "$REDIS_PID" 2>/dev/null || true
    local i
    for ((i = 0; i < 50; i++)); do
        kill -0 "$REDIS_PID" 2>/dev/null || break
        sleep 0.2
    done
    kill -9 "$REDIS_PID" 2>/dev/null || true
    wait "$REDIS_PID" 2>/dev/null || true
    REDIS_PID=""
}

# ---- TOML ------------------------------------------------------------------------------------------
# Enough TOML for our own configuration: "[section]" headers and one "key = value" per line.

# Prints the value of <key> in [<section>] of <file>, without quotes ("" when absent).
toml_get() {
    local file="$1" section="$2" key="$3"
    awk -v want="$section" -v key="$key" -v q="'" '
        /^[ \t]*\[/ {
            s = $0; sub(/^[ \t]*\[[ \t]*/, "", s); sub(/[ \t]*\].*$/, "", s); cur = s; next
        }
        cur == want {
            line = $0
            if (match(line, "^[ \t]*" key "[ \t]*=")) {
                v = substr(line, RLENGTH + 1)
                sub(/^[ \t]*/, "", v)
                if (v ~ /^"/) {
                    # Basic string: undo the escapes \\ and \" (others are kept as written).
                    out = ""
                    for (i = 2; i <= length(v); i++) {
                        c = substr(v, i, 1)
                        if (c == "\"") break
                        if (c == "\\" && i < length(v)) { i++; c = substr(v, i, 1) }
                        out = out c
                    }
                    v = out
                }
                else if (substr(v, 1, 1) == q) { v = substr(v, 2); v = substr(v, 1, index(v, q) - 1) }
                else { sub(/[ \t]*(#.*)?$/, "", v) }
                print v; exit
            }
        }' "$file"
}

# Replaces the value of <key> in [<section>] of <file> by the TOML literal <value> (quote strings
# yourself); a trailing comment is kept. Fails when the key is not in the section.
toml_set() {
    local file="$1" section="$2" key="$3" value="$4" tmp
    tmp="$(mktemp "$file.XXXXXX")"
    # The value travels in the environment: awk -v would undo its backslash escapes.
    if ! TOML_VALUE="$value" awk -v want="$section" -v key="$key" '
        BEGIN { val = ENVIRON["TOML_VALUE"] }
        /^[ \t]*\[/ {
            s = $0; sub(/^[ \t]*\[[ \t]*/, "", s); sub(/[ \t]*\].*$/, "", s); cur = s
        }
        cur == want && !done && match($0, "^[ \t]*" key "[ \t]*=[ \t]*") {
            head = substr($0, 1, RLENGTH); rest = substr($0, RLENGTH + 1); tail = ""
            if (rest ~ /^"/) {
                for (i = 2; i <= length(rest); i++) {
                    c = substr(rest, i, 1)
                    if (c == "\\") { i++; continue }
                    if (c == "\"") break
                }
                tail = substr(rest, i + 1)
            }
            else if (match(rest, /[ \t]*#.*$/)) { tail = substr(rest, RSTART) }
            print head val tail; done = 1; next
        }
        { print }
        END { exit done ? 0 : 1 }' "$file" >"$tmp"; then
        rm -f "$tmp"
        die "toml_set: no key $key in [$section] of $file"
    fi
    chmod --reference="$file" "$tmp" 2>/dev/null || true
    mv "$tmp" "$file"
}

# TOML basic string literal of a text (backslashes and quotes escaped).
toml_quote() {
    local s="${1//\\/\\\\}"
    printf '"%s"' "${s//\"/\\\"}"
}
