# Shared shell functions of scripts/run, scripts/test and bench/run. Source it; do not run it.
#
#   ensure_packages [extra...]        install the missing build and run-time packages (Debian 12);
#                                     scripts/test adds VELMO_TEST_PACKAGES, bench/run VELMO_BENCH_PACKAGES
#   ensure_node                       node and npm, from Debian when missing
#   build <dir> <cmake args...>       configure and build the tree into <dir>
#   free_port                         print a TCP port on 127.0.0.1 that nothing uses
#   proc_alive <pid>                  true while the process runs (a zombie counts as ended)
#   start_mariadb <dir> [port]        private MariaDB with its files below <dir>, in a session of its own
#   stop_mariadb [dir]                stop it again; fails when it could not be stopped
#   start_redis <dir> <port>          private Redis with its files below <dir>
#   stop_redis                        stop it again
#   random_alnum <n>                  n random letters and digits from /dev/urandom
#   toml_get / toml_set               read or replace one key of a TOML file

set -euo pipefail

VELMO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What building and running the server need. The private database uses the core server package,
# which has the server and its install tool but no system-wide service that would start by itself,
# and the core client (the scripts talk to the server with the mariadb client only).
VELMO_PACKAGES=(
    cmake g++ make pkg-config
    libboost-dev nlohmann-json3-dev libtomlplusplus-dev libspdlog-dev libfmt-dev
    libmariadb-dev libhiredis-dev libssl-dev libcurl4-openssl-dev libgd-dev zlib1g-dev libargon2-dev libjemalloc-dev fonts-dejavu-core
    mariadb-server-core mariadb-client-core
    curl tzdata ca-certificates
)
# Added by scripts/test and bench/run. chromium and a CJK font serve the browser tests of the console;
# jq reads the replies in the script tests; prometheus brings promtool, which checks the /metrics text.
VELMO_TEST_PACKAGES=(libgtest-dev libgmock-dev redis-server chromium fonts-wqy-microhei jq curl prometheus)
VELMO_BENCH_PACKAGES=(libbenchmark-dev wrk nginx-light)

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

# Node.js with npm, from Debian when the machine has neither (a Node.js installed otherwise is kept).
ensure_node() {
    command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 && return 0
    ensure_packages nodejs npm
}

build() {
    local dir="$1"
    shift
    # VELMO_JOBS caps the compiler jobs on a machine shared with other builds.
    local jobs="${VELMO_JOBS:-$(nproc 2>/dev/null || echo 2)}"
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
# The folders of the generated modules (below the source root, e.g. /app/shop) that compiler errors in
# build log $1 point into, one a line.
failed_generated_modules() {
    grep -oE "^$VELMO_ROOT/[^:]+\.go:[0-9]+(:[0-9]+)?: (fatal )?error" "$1" 2>/dev/null |
        sed -E "s|^$VELMO_ROOT||; s|:[0-9].*$||; s#/(api|dao/internal|dao|model|router|service)/[^/]+\.go\$##" |
        sort -u
}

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

# True while process $1 runs. A zombie (ended, not yet collected by its parent) counts as ended: it
# holds no files or sockets any more.
proc_alive() {
    local state
    [[ -n ${1:-} && -r /proc/$1/stat ]] || return 1
    state="$(sed -E 's/^.*\) ([A-Za-z]).*$/\1/' "/proc/$1/stat" 2>/dev/null)" || return 1
    [[ -n $state && $state != Z && $state != X ]]
}

# mariadb client as root over the socket of the private instance.
mariadb_private() { mariadb --no-defaults -S "$MARIADB_SOCKET" -uroot "$@"; }

mariadb_alive() { mariadb --no-defaults -S "$1" -uroot --connect-timeout=2 -N -B -e 'SELECT 1'; }

# The pid in the pid file below <dir> when that process runs, else "".
mariadb_running_pid() {
    local pid=""
    [[ -r $1/mysqld.pid ]] && pid="$(cat "$1/mysqld.pid" 2>/dev/null || true)"
    [[ $pid =~ ^[0-9]+$ ]] && proc_alive "$pid" && printf '%s' "$pid"
    return 0
}

# Starts a private server whose data, socket, pid file and log all lie below <dir>; creates the data
# folder on first use. With a port it also listens on 127.0.0.1:<port>, else on the socket only.
# The server runs in a session of its own and is no child of the caller (whose process may be replaced
# by another program, which would never collect it). Returns once the server answers; on failure
# prints its log and fails.
start_mariadb() {
    local dir port user pid
    dir="$(mkdir -p "$1" && cd "$1" && pwd)"
    port="${2:-}"
    user="$(id -un)"
    MARIADB_DIR="$dir"
    MARIADB_SOCKET="$dir/mysqld.sock"
    MARIADB_PORT="$port"
    # A Unix socket path is limited to 107 bytes.
    ((${#MARIADB_SOCKET} < 108)) || die "socket path too long: $MARIADB_SOCKET"

    pid="$(mariadb_running_pid "$dir")"
    if [[ -n $pid ]] && mariadb_alive "$MARIADB_SOCKET" >/dev/null 2>&1; then
        MARIADB_PID="$pid"
        log "MariaDB already running in $dir (pid $MARIADB_PID)"
        return 0
    fi
    mkdir -p "$dir/tmp"
    if [[ ! -d $dir/data/mysql ]]; then
        rm -rf "$dir/data"
        # --force: make the accounts without looking up this host's name, which fails on machines
        # whose name is in no hosts file.
        # A temporary folder of its own: a server starting up removes the temporary tables it finds in
        # its folder, those of another instance being installed at the same time included.
        if ! mariadb-install-db --no-defaults --datadir="$dir/data" --user="$user" --tmpdir="$dir/tmp" \
            --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve --force \
            >"$dir/install.log" 2>&1; then
            cat "$dir/install.log" >&2
            die "mariadb-install-db failed in $dir"
        fi
    fi
    local net=(--skip-networking)
    [[ -n $port ]] && net=(--port="$port" --bind-address=127.0.0.1)
    rm -f "$MARIADB_SOCKET" "$dir/mysqld.pid"
    # The subshell ends at once, so the server's parent is the init process, not this shell.
    MARIADB_PID="$( (setsid mariadbd --no-defaults --datadir="$dir/data" --user="$user" \
        --socket="$MARIADB_SOCKET" --pid-file="$dir/mysqld.pid" --log-error="$dir/mariadbd.log" "${net[@]}" \
        --tmpdir="$dir/tmp" \
        --skip-name-resolve --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
        --innodb-buffer-pool-size=128M </dev/null >>"$dir/mariadbd.out" 2>&1 &
        echo $!))"
    local deadline=$((SECONDS + 30)) up=0
    while ((SECONDS < deadline)); do
        if mariadb_alive "$MARIADB_SOCKET" >/dev/null 2>&1; then
            up=1
            break
        fi
        proc_alive "$MARIADB_PID" || break
        sleep 0.2
    done
    if ((!up)); then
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

# Waits up to $2 seconds for process $1 to end; true when it did.
wait_gone() {
    local deadline=$((SECONDS + $2))
    while proc_alive "$1"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
    return 0
}

# Stops the private server below <dir> (default: the one start_mariadb started): an orderly shutdown,
# then, after 30 s, SIGKILL. Fails only when the server is still running at the end.
stop_mariadb() {
    local dir="${1:-$MARIADB_DIR}"
    [[ -n $dir ]] || return 0
    local pid
    pid="$(mariadb_running_pid "$dir")"
    [[ -z $pid && $dir == "$MARIADB_DIR" ]] && proc_alive "$MARIADB_PID" && pid="$MARIADB_PID"
    [[ $dir == "$MARIADB_DIR" ]] && MARIADB_PID=""
    [[ -n $pid ]] || return 0
    mariadb --no-defaults -S "$dir/mysqld.sock" -uroot --connect-timeout=2 -e 'SHUTDOWN' >/dev/null 2>&1 ||
        kill -TERM "$pid" 2>/dev/null || true
    wait_gone "$pid" 30 && return 0
    log "MariaDB (pid $pid) did not stop within 30 s; killing it"
    kill -KILL "$pid" 2>/dev/null || true
    wait_gone "$pid" 5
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

# ---- configuration ---------------------------------------------------------------------------------

# Writes <file> from config/config.example.toml with the suggested set-up of a working console (the
# keys the example's head lists) and a random token key. Mode 600: the file holds the key.
write_config() {
    local file="$1" umask_saved
    umask_saved="$(umask)"
    umask 077
    cp "$VELMO_ROOT/config/config.example.toml" "$file"
    umask "$umask_saved"
    toml_set "$file" server ServerRoot '"public"'
    toml_set "$file" database.default user '"root"'
    toml_set "$file" database.default name '"velmo"'
    toml_set "$file" logger path '"var/log"'
    toml_set "$file" system notCheckAuthAdminIds '[1]'
    toml_set "$file" enforcer modelFile '"config/rbac_model.conf"'
    toml_set "$file" enforcer policyFile '"config/rbac_policy.csv"'
    toml_set "$file" token.system EncryptKey "$(toml_quote "$(random_alnum 32)")"
    toml_set "$file" upload type '"local"'
    toml_set "$file" gen author '"velmo"'
    toml_set "$file" gen moduleName '"system"'
    toml_set "$file" gen packageName '"velmo/app/system"'
    toml_set "$file" gen autoRemovePre true
    toml_set "$file" gen tablePrefix '"sys_,tools_"'
    toml_set "$file" gen templatePath '"templates/gen"'
    toml_set "$file" gen frontDir '"../velmo-ui"'
}
