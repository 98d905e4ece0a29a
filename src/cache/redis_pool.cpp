/*
 * Runs Redis commands over a bounded set of hiredis connections and hands back replies that free
 * themselves. Both command overloads reduce their arguments to pointers and lengths for run, which
 * borrows a connection through acquire, sends, and gives it back through release. One mutex guards
 * the idle list, the open count and the hold-off time; network calls are made without it. A
 * connection attempt that fails or a timeout sets the hold-off time, which makes acquire refuse at
 * once until it passes.
 */
#include "cache/redis_pool.hpp"

#include <hiredis/hiredis.h>
#include <sys/time.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <limits>
#include <utility>

#include "frame/config.hpp"
#include "frame/network_thread.hpp"

namespace velmo::cache {
namespace {

struct HostPort {
    std::string host;
    int port;
};

HostPort splitAddress(const std::string& address) {
    constexpr int kDefaultPort = 6379;
    std::string_view text = address;
    std::string_view host = text, port;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) throw std::invalid_argument("bad Redis address: " + address);
        host = text.substr(1, close - 1);
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') throw std::invalid_argument("bad Redis address: " + address);
            port = rest.substr(1);
        }
    } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty()) host = "127.0.0.1";
    int number = kDefaultPort;
    if (!port.empty()) {
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
        // The end check rejects trailing characters: "6379x" parses as 6379 but stops before the
        // x.
        if (ec != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535) {
            throw std::invalid_argument("bad Redis address: " + address);
        }
    }
    return {std::string(host), number};
}

timeval toTimeval(int ms) {
    // A zero socket timeout means waiting forever, so the shortest is 1 ms. For 2500 ms the result
    // is 2 s and 500000 us.
    if (ms < 1) ms = 1;
    return timeval{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
}

// The range is checked on the 64-bit value, before the narrowing to int could change it.
int timeoutSetting(const frame::Config& config, const char* key, int fallback) {
    const int64_t ms = config.getInt(key, fallback);
    if (ms < 1 || ms > std::numeric_limits<int>::max()) {
        throw std::runtime_error(std::string(key) + " must be a positive number of milliseconds");
    }
    return static_cast<int>(ms);
}

/// A command that ran into the read or write timeout: the server did not answer in time.
bool timedOut(const redisContext* context, int error) {
    // REDIS_ERR_IO leaves the cause in errno, so the caller must pass the errno read straight
    // after the failed call. A connection closed by the server does not count as a timeout.
    return context->err == REDIS_ERR_IO && (error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT);
}

}  // namespace

RedisSettings RedisSettings::fromConfig(const frame::Config& config) {
    RedisSettings s;
    s.address = config.getString("redis.default.Address", s.address);
    // A key that is present but empty gets the default too.
    if (s.address.empty()) s.address = RedisSettings{}.address;
    s.db = static_cast<int>(config.getInt("redis.default.Db", s.db));
    s.pass = config.getString("redis.default.Pass");
    s.poolSize = static_cast<int>(config.getInt("redis.default.PoolSize", s.poolSize));
    // With no slots at all, acquire could only wait until its deadline and fail.
    if (s.poolSize < 1) s.poolSize = RedisSettings{}.poolSize;
    s.connectTimeoutMs = timeoutSetting(config, "redis.default.ConnectTimeoutMs", s.connectTimeoutMs);
    s.commandTimeoutMs = timeoutSetting(config, "redis.default.CommandTimeoutMs", s.commandTimeoutMs);
    return s;
}

RedisReply& RedisReply::operator=(RedisReply&& other) noexcept {
    if (this != &other) {
        if (reply_) freeReplyObject(reply_);
        // Leaving null behind keeps the moved-from object from freeing the same reply again.
        reply_ = std::exchange(other.reply_, nullptr);
    }
    return *this;
}

RedisReply::~RedisReply() {
    if (reply_) freeReplyObject(reply_);
}

bool RedisReply::isNil() const { return !reply_ || reply_->type == REDIS_REPLY_NIL; }

bool RedisReply::isText() const {
    return reply_ && (reply_->type == REDIS_REPLY_STRING || reply_->type == REDIS_REPLY_STATUS);
}

bool RedisReply::isInteger() const { return reply_ && reply_->type == REDIS_REPLY_INTEGER; }

bool RedisReply::isArray() const { return reply_ && reply_->type == REDIS_REPLY_ARRAY; }

// Unlike isText this accepts error replies, because run and connect quote their text in
// exceptions. The view points into the reply and is valid only while that lives.
std::string_view RedisReply::text() const {
    if (!reply_ || !reply_->str) return {};
    if (reply_->type != REDIS_REPLY_STRING && reply_->type != REDIS_REPLY_STATUS &&
        reply_->type != REDIS_REPLY_ERROR) {
        return {};
    }
    return {reply_->str, reply_->len};
}

long long RedisReply::integer() const { return isInteger() ? reply_->integer : 0; }

namespace {

/// The items of an array reply as texts (nil and non-text items as nullopt); empty for other kinds.
std::vector<std::optional<std::string>> textsOf(const redisReply* reply) {
    std::vector<std::optional<std::string>> out;
    if (reply == nullptr || reply->type != REDIS_REPLY_ARRAY) return out;
    out.reserve(reply->elements);
    for (size_t i = 0; i < reply->elements; ++i) {
        const redisReply* item = reply->element[i];
        if (item && item->str && (item->type == REDIS_REPLY_STRING || item->type == REDIS_REPLY_STATUS)) {
            out.emplace_back(std::string(item->str, item->len));
        } else {
            // A placeholder keeps positions aligned, so the third result of an MGET still belongs
            // to the third key.
            out.emplace_back(std::nullopt);
        }
    }
    return out;
}

}  // namespace

std::vector<std::optional<std::string>> RedisReply::texts() const { return textsOf(reply_); }

std::vector<std::optional<std::string>> RedisReply::itemTexts(size_t index) const {
    // SCAN answers with the cursor as item 0 and the keys as item 1, so its keys are read with
    // index 1.
    if (!isArray() || index >= reply_->elements) return {};
    return textsOf(reply_->element[index]);
}

RedisPool::RedisPool(RedisSettings settings) : settings_(std::move(settings)) {
    HostPort hp = splitAddress(settings_.address);
    host_ = std::move(hp.host);
    port_ = hp.port;
}

RedisPool::~RedisPool() {
    // Only idle connections are freed here, so no command may still be running when the pool is
    // destroyed.
    for (redisContext* context : idle_) redisFree(context);
}

// A slot reserved for a connection still being set up is counted too.
size_t RedisPool::openCount() const {
    std::lock_guard lock(mutex_);
    return open_;
}

// Locks mutex_ itself, so it must not be called with the mutex held.
void RedisPool::holdOff() {
    std::lock_guard lock(mutex_);
    heldOffUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.commandTimeoutMs);
}

// Reads heldOffUntil_ without locking; the caller must hold mutex_, as acquire does.
void RedisPool::throwWhileHeldOff() const {
    if (std::chrono::steady_clock::now() < heldOffUntil_) {
        throw RedisError("Redis at " + settings_.address +
                         " failed to answer a moment ago; not asked again yet");
    }
}

// Opens and prepares one connection, called by acquire without the lock. On failure the context is
// freed here, while the reserved slot is given back by acquire.
redisContext* RedisPool::connect() {
    redisContext* context =
        redisConnectWithTimeout(host_.c_str(), port_, toTimeval(settings_.connectTimeoutMs));
    if (!context) throw RedisError("cannot allocate a Redis connection");
    auto fail = [&](const std::string& what) {
        std::string message = what;
        redisFree(context);
        throw RedisError(message);
    };
    if (context->err) {
        holdOff();
        fail("cannot connect to Redis at " + settings_.address + ": " + context->errstr);
    }
    if (redisSetTimeout(context, toTimeval(settings_.commandTimeoutMs)) != REDIS_OK)
        fail(std::string("cannot set the Redis timeout: ") + context->errstr);

    // The password and the database index come from the settings, never from a request; they are still
    // passed as separate arguments like every other command.
    auto setup = [&](std::vector<const char*> argv, std::vector<size_t> lengths, const char* what) {
        auto* raw = static_cast<redisReply*>(
            redisCommandArgv(context, static_cast<int>(argv.size()), argv.data(), lengths.data()));
        if (!raw && timedOut(context, errno)) holdOff();
        if (!raw) fail(std::string(what) + " failed: " + context->errstr);
        RedisReply reply(raw);
        // A refusal such as a wrong password means the server did answer, so it starts no
        // hold-off.
        if (raw->type == REDIS_REPLY_ERROR)
            fail(std::string(what) + " refused: " + std::string(reply.text()));
    };
    // AUTH must precede SELECT, since a server that requires a password refuses other commands
    // until then.
    if (!settings_.pass.empty()) {
        setup({"AUTH", settings_.pass.c_str()}, {4, settings_.pass.size()}, "Redis AUTH");
    }
    // A new connection already starts in database 0.
    if (settings_.db != 0) {
        const std::string db = std::to_string(settings_.db);
        setup({"SELECT", db.c_str()}, {6, db.size()}, "Redis SELECT");
    }
    return context;
}

redisContext* RedisPool::acquire() {
    // Every Redis command waits for its answer: not on a network thread.
    frame::mayBlock();
    std::unique_lock lock(mutex_);
    throwWhileHeldOff();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.commandTimeoutMs);
    // The loop absorbs spurious wakeups and connections taken first by another thread; the fixed
    // deadline keeps repeated wakeups from extending the wait.
    while (idle_.empty() && open_ >= static_cast<size_t>(settings_.poolSize)) {
        // A timeout alone is not failure: a connection or slot freed at the last moment is still
        // used.
        if (available_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
            open_ >= static_cast<size_t>(settings_.poolSize)) {
            throw RedisError("no free Redis connection within the timeout");
        }
    }
    if (!idle_.empty()) {
        redisContext* context = idle_.back();
        idle_.pop_back();
        return context;
    }
    // Reserve the slot, then connect without holding the lock: a slow connect must not stall the others.
    ++open_;
    lock.unlock();
    try {
        return connect();
    } catch (...) {
        // The slot goes back under the lock, and one waiter is woken to try it instead of sleeping
        // until its deadline.
        lock.lock();
        --open_;
        available_.notify_one();
        throw;
    }
}

void RedisPool::release(redisContext* context, bool broken) noexcept {
    {
        std::lock_guard lock(mutex_);
        if (broken) {
            --open_;
        } else {
            idle_.push_back(context);
        }
    }
    // Closing happens outside the lock so that other threads need not wait for it. A waiter is
    // woken in both cases, as either an idle connection or a free slot has appeared.
    if (broken) redisFree(context);
    available_.notify_one();
}

RedisReply RedisPool::run(const std::vector<const char*>& argv, const std::vector<size_t>& lengths) {
    if (argv.empty()) throw std::invalid_argument("empty Redis command");
    redisContext* context = acquire();
    auto* raw = static_cast<redisReply*>(redisCommandArgv(
        context, static_cast<int>(argv.size()), const_cast<const char**>(argv.data()), lengths.data()));
    if (!raw) {
        // Saved at once, because the string building below may overwrite errno. The message is
        // likewise copied before release frees the context that holds errstr.
        const int error = errno;
        // The connection state is unknown after an I/O error or a timeout: close it.
        std::string message = std::string("Redis command failed: ") + context->errstr;
        if (timedOut(context, error)) holdOff();
        release(context, true);
        throw RedisError(message);
    }
    RedisReply reply(raw);
    // The reply is independent of the connection, which can go back before the reply is examined.
    // An error reply leaves the connection usable, so it is returned as not broken.
    release(context, false);
    if (raw->type == REDIS_REPLY_ERROR) throw RedisError("Redis error reply: " + std::string(reply.text()));
    return reply;
}

RedisReply RedisPool::command(std::initializer_list<std::string_view> argv) {
    // The pointers refer to the caller's bytes, which stay alive because run waits for the answer
    // before returning.
    std::vector<const char*> pointers;
    std::vector<size_t> lengths;
    pointers.reserve(argv.size());
    lengths.reserve(argv.size());
    for (std::string_view arg : argv) {
        // hiredis copies each argument with memcpy, which must not see a null pointer even for 0 bytes.
        pointers.push_back(arg.data() ? arg.data() : "");
        lengths.push_back(arg.size());
    }
    return run(pointers, lengths);
}

RedisReply RedisPool::command(const std::vector<std::string>& argv) {
    std::vector<const char*> pointers;
    std::vector<size_t> lengths;
    pointers.reserve(argv.size());
    lengths.reserve(argv.size());
    for (const std::string& arg : argv) {
        pointers.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    return run(pointers, lengths);
}

}  // namespace velmo::cache
