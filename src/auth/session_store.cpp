/*
 * Keeps session entries by key, either in a process-local cache or as JSON text in Redis. The
 * memory store hands each call straight to its cache, while the Redis store encodes on put and
 * decodes on get. Its online check builds on that get and then compares session ids, and its
 * prefix listing walks the key space in steps.
 */
#include "auth/session_store.hpp"

#include <stdexcept>

#include "cache/redis_pool.hpp"
#include "frame/log.hpp"

namespace velmo::auth {

namespace {

bool uuidIs(const Json& entry, std::string_view uuid) {
    if (!entry.is_object()) return false;
    // The type is tested before get_ref, which throws when the value is not a string; a missing or
    // non-string uuid simply does not match.
    auto it = entry.find("uuid");
    return it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == uuid;
}

/// `text` as a SCAN pattern that matches exactly itself.
std::string globLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A prefix "a*b" becomes "a\*b"; unescaped, its star would also match keys such as "axxb".
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

/// Keys asked for per SCAN step.
constexpr const char* kScanBatch = "1000";

}  // namespace

void MemorySessionStore::put(const std::string& key, const Json& entry, std::chrono::milliseconds ttl) {
    entries_.set(key, entry, ttl);
}

std::optional<Json> MemorySessionStore::get(const std::string& key) { return entries_.get(key); }

void MemorySessionStore::remove(const std::string& key) { entries_.remove(key); }

bool MemorySessionStore::holdsSession(const std::string& key, std::string_view) {
    // The key alone: a session replaced by a later sign-in still counts for the older token.
    return entries_.contains(key);
}

std::vector<std::string> MemorySessionStore::keysWithPrefix(const std::string& prefix) {
    return entries_.keysWithPrefix(prefix);
}

void RedisSessionStore::put(const std::string& key, const Json& entry, std::chrono::milliseconds ttl) {
    // dump throws on text that is not valid UTF-8, before any command is sent, so an entry already
    // under the key stays.
    const std::string text = entry.dump();
    pool_.command({"SETEX", key, std::to_string(ttl.count() / 1000), text});
}

std::optional<Json> RedisSessionStore::get(const std::string& key) {
    cache::RedisReply reply = pool_.command({"GET", key});
    if (reply.isNil()) return std::nullopt;
    // With exceptions off, malformed text yields a discarded value, which is_object() rejects,
    // rather than nullopt.
    return Json::parse(std::string(reply.text()), nullptr, false);
}

void RedisSessionStore::remove(const std::string& key) { pool_.command({"DEL", key}); }

bool RedisSessionStore::holdsSession(const std::string& key, std::string_view uuid) {
    std::optional<Json> entry;
    try {
        entry = get(key);
    } catch (const std::exception& e) {
        VLOG_ERROR("token session: cannot read: {}", e.what());
        return false;
    }
    if (entry && !entry->is_object()) VLOG_ERROR("token session: stored entry is not a JSON object");
    return entry && uuidIs(*entry, uuid);
}

std::vector<std::string> RedisSessionStore::keysWithPrefix(const std::string& prefix) {
    const std::string pattern = globLiteral(prefix) + "*";
    std::vector<std::string> keys;
    std::string cursor = "0";
    // Cursor "0" both starts and ends the walk, hence the test after the body. A step may return
    // no keys and still not be the last, and SCAN may repeat a key, which is then listed twice.
    do {
        cache::RedisReply reply = pool_.command({"SCAN", cursor, "MATCH", pattern, "COUNT", kScanBatch});
        const auto head = reply.texts();
        if (head.empty() || !head.front()) throw std::runtime_error("unexpected reply to SCAN");
        cursor = *head.front();
        for (auto& key : reply.itemTexts(1)) {
            if (key) keys.push_back(std::move(*key));
        }
    } while (cursor != "0");
    return keys;
}

}  // namespace velmo::auth
