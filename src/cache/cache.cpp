#include "cache/cache.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

#include "cache/redis_pool.hpp"
#include "crypto/crypto.hpp"
#include "frame/config.hpp"
#include "frame/log.hpp"
#include "frame/metrics.hpp"

namespace velmo::cache {

// Default for stores without counters. TaggedCache::increment catches the throw and hands its
// caller nullopt.
int64_t CacheStore::increment(std::string_view key, int64_t, std::chrono::milliseconds, CounterLife) {
    throw std::logic_error("counter " + std::string(key) + ": this store keeps no counters");
}

std::optional<Json> MemoryCacheStore::get(std::string_view key) { return cache_.get(key); }

void MemoryCacheStore::set(std::string_view key, const Json& value, std::chrono::milliseconds ttl) {
    cache_.set(key, value, ttl);
}

void MemoryCacheStore::remove(std::string_view key) { cache_.remove(key); }

void MemoryCacheStore::removeMany(const std::vector<std::string>& keys) { cache_.removeMany(keys); }

int64_t MemoryCacheStore::increment(std::string_view key, int64_t by, std::chrono::milliseconds life,
                                    CounterLife from) {
    return cache_.increment(key, by, life, from);
}

// Redis returns bare text, so the result is a JSON string whatever was stored; decodeCached turns
// it back into the original structure.
std::optional<Json> RedisCacheStore::get(std::string_view key) {
    RedisReply reply = pool_.command({"GET", key});
    if (reply.isNil()) return std::nullopt;
    return Json(std::string(reply.text()));
}

void RedisCacheStore::set(std::string_view key, const Json& value, std::chrono::milliseconds ttl) {
    // A string is written without added quotes, anything else as its JSON text: the array [1,2]
    // becomes the five characters [1,2], which decodeCached can parse again.
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    // Zero or a negative lifetime means the entry does not expire.
    if (ttl.count() <= 0) {
        pool_.command({"SET", key, text});
    } else {
        // SETEX counts whole seconds, so the remainder is dropped: 90500 ms is kept for 90
        // seconds.
        pool_.command({"SETEX", key, std::to_string(ttl.count() / 1000), text});
    }
}

void RedisCacheStore::remove(std::string_view key) { pool_.command({"DEL", key}); }

void RedisCacheStore::removeMany(const std::vector<std::string>& keys) {
    // DEL without a key is an error in Redis, so an empty list sends nothing.
    if (keys.empty()) return;
    std::vector<std::string> argv;
    argv.reserve(keys.size() + 1);
    argv.emplace_back("DEL");
    argv.insert(argv.end(), keys.begin(), keys.end());
    pool_.command(argv);
}

namespace {

/// INCRBY ARGV[3] and, for a new counter (no lifetime yet) or when every change restarts its life
/// (ARGV[2] "1"), PEXPIRE ARGV[1]: one script, so no counter is ever left without its lifetime.
constexpr std::string_view kIncrementScript =
    "local n = redis.call('INCRBY', KEYS[1], ARGV[3]) "
    "if ARGV[2] == '1' or redis.call('PTTL', KEYS[1]) < 0 then redis.call('PEXPIRE', KEYS[1], ARGV[1]) end "
    "return n";

}  // namespace

int64_t RedisCacheStore::increment(std::string_view key, int64_t by, std::chrono::milliseconds life,
                                   CounterLife from) {
    // PEXPIRE with zero or less would delete the counter just incremented, so the lifetime is at
    // least 1 ms.
    const std::string lifeMs = std::to_string(std::max<int64_t>(life.count(), 1));
    const std::string amount = std::to_string(by);
    RedisReply reply = pool_.command(
        {"EVAL", kIncrementScript, "1", key, lifeMs, from == CounterLife::FromLast ? "1" : "0", amount});
    if (!reply.isInteger()) throw RedisError("counter " + std::string(key) + ": not an integer reply");
    return reply.integer();
}

TaggedCache::TaggedCache(std::unique_ptr<CacheStore> store) : store_(std::move(store)) {
    if (!store_) throw std::invalid_argument("TaggedCache needs a store");
}

// One lock for the whole process, shared by the TaggedCache objects in it. It is not recursive:
// code holding it must call setLocked, not set or remove.
std::mutex& TaggedCache::processLock() {
    static std::mutex lock;
    return lock;
}

std::string TaggedCache::tagKey(std::string_view tag) { return "cache_tag_" + crypto::md5Hex(tag); }

// Has three outcomes. A missing list gives an empty vector, a store failure gives nullopt with
// readFailed set, and a list that cannot be decoded gives nullopt with readFailed false. Callers
// stop only on the store failure, since the list may still be intact then.
std::optional<std::vector<std::string>> TaggedCache::readTagList(const std::string& key, bool& readFailed) {
    readFailed = false;
    std::optional<Json> stored;
    try {
        stored = store_->get(key);
    } catch (const std::exception& e) {
        VLOG_ERROR("cache: reading tag list {} failed: {}", key, e.what());
        readFailed = true;
        return std::nullopt;
    }
    if (!stored) return std::vector<std::string>{};
    std::optional<Json> decoded = decodeCached(*stored);
    std::vector<std::string> keys;
    bool ok = decoded && decoded->is_array();
    if (ok) {
        // One element that is not a string makes the whole list count as undecodable.
        for (const Json& item : *decoded) {
            if (!item.is_string()) {
                ok = false;
                break;
            }
            keys.push_back(item.get<std::string>());
        }
    }
    if (!ok) {
        VLOG_ERROR("cache: tag list {} cannot be decoded", key);
        return std::nullopt;
    }
    return keys;
}

void TaggedCache::set(std::string_view key, const Json& value, std::chrono::milliseconds ttl,
                      std::string_view tag) {
    std::lock_guard lock(processLock());
    setLocked(key, value, ttl, tag);
}

namespace {

// Maps a name to one of a fixed number of counters. Two names may share a slot; the cost is only
// that removing one can make a pending store of the other be skipped.
size_t generationSlot(std::string_view name, size_t slots) {
    return std::hash<std::string_view>{}(name) % slots;
}

}  // namespace

// Take this snapshot before reading the source data and pass it to setUnlessRemovedSince
// afterwards; a snapshot taken later would miss a removal that happened during the read.
TaggedCache::Generations TaggedCache::generationsOf(std::string_view key, std::string_view tag) {
    return {generations_[generationSlot(key, generations_.size())].load(),
            generations_[generationSlot(tag, generations_.size())].load()};
}

void TaggedCache::advanceGeneration(std::string_view name) {
    ++generations_[generationSlot(name, generations_.size())];
}

// The comparison and the store happen under the lock that remove and removeByTag hold while
// advancing, so no removal in this process can slip in between. If the key's slot moved from 4 to
// 5 since the snapshot, the value may be stale and is discarded. What is stored has no expiry.
void TaggedCache::setUnlessRemovedSince(const Generations& before, std::string_view key, const Json& value,
                                        std::string_view tag) {
    std::lock_guard lock(processLock());
    if (generationsOf(key, tag) != before) return;
    setLocked(key, value, std::chrono::milliseconds{0}, tag);
}

// The caller must hold processLock, because the tag list is read, changed and written back in
// separate steps. The list is written before the value: if the second write fails, the list merely
// names an absent key, whereas the reverse order could leave a value that removeByTag cannot find.
void TaggedCache::setLocked(std::string_view key, const Json& value, std::chrono::milliseconds ttl,
                            std::string_view tag) {
    if (!tag.empty()) {
        const std::string listKey = tagKey(tag);
        bool readFailed = false;
        std::optional<std::vector<std::string>> old = readTagList(listKey, readFailed);
        if (readFailed) return;
        if (old) {
            Json list = Json::array();
            list.push_back(std::string(key));
            for (std::string& k : *old) {
                // The key moves to the front and its earlier mention is skipped, so repeated
                // writes don't grow the list: storing a into [b, a] gives [a, b].
                if (k != key) list.push_back(std::move(k));
            }
            try {
                store_->set(listKey, list, std::chrono::milliseconds{0});
            } catch (const std::exception& e) {
                VLOG_ERROR("cache: filing {} under tag list {} failed: {}", key, listKey, e.what());
                return;
            }
        }
    }
    try {
        store_->set(key, value, ttl);
    } catch (const std::exception& e) {
        VLOG_ERROR("cache: storing {} failed: {}", key, e.what());
    }
}

namespace {

/// Hits and misses of the shared cache, by where it keeps its entries.
void countRead(const CacheStore& store, bool hit) {
    using frame::metrics::Counter;
    auto counter = [](const char* mode, const char* result) -> Counter* {
        return &frame::metrics::Registry::process().counter("velmo_cache_reads_total",
                                                            "Reads of the shared cache by mode and result.",
                                                            {{"mode", mode}, {"result", result}});
    };
    static Counter* const kCounters[2][2] = {{counter("redis", "miss"), counter("redis", "hit")},
                                             {counter("memory", "miss"), counter("memory", "hit")}};
    kCounters[store.sharesValues() ? 1 : 0][hit ? 1 : 0]->inc();
}

}  // namespace

std::optional<Json> TaggedCache::get(std::string_view key) {
    try {
        auto value = store_->get(key);
        countRead(*store_, value.has_value());
        return value;
    } catch (const std::exception& e) {
        VLOG_ERROR("cache: reading {} failed: {}", key, e.what());
        return std::nullopt;
    }
}

std::shared_ptr<const Json> TaggedCache::getShared(std::string_view key) {
    try {
        auto value = store_->getShared(key);
        countRead(*store_, value != nullptr);
        return value;
    } catch (const std::exception& e) {
        VLOG_ERROR("cache: reading {} failed: {}", key, e.what());
        return nullptr;
    }
}

void TaggedCache::remove(std::string_view key) {
    std::lock_guard lock(processLock());
    // Advanced before the store is touched, so a pending setUnlessRemovedSince is rejected even
    // when the removal itself fails.
    advanceGeneration(key);
    try {
        store_->remove(key);
    } catch (const std::exception& e) {
        VLOG_ERROR("cache: removing {} failed: {}", key, e.what());
    }
}

// Works without the process lock and relies on the store to count atomically, as the Redis script
// does. Nullopt means the count is unknown, which callers must not confuse with zero.
std::optional<int64_t> TaggedCache::increment(std::string_view key, int64_t by,
                                              std::chrono::milliseconds life, CounterLife from) {
    try {
        return store_->increment(key, by, life, from);
    } catch (const std::exception& e) {
        VLOG_ERROR("cache: counting {} failed: {}", key, e.what());
        return std::nullopt;
    }
}

// An absent counter or a value that is not an integer reads as 0, while a store failure gives
// nullopt. Redis text "7" is decoded to the number 7.
std::optional<int64_t> TaggedCache::count(std::string_view key) {
    std::optional<Json> stored;
    try {
        stored = store_->get(key);
    } catch (const std::exception& e) {
        VLOG_ERROR("cache: reading counter {} failed: {}", key, e.what());
        return std::nullopt;
    }
    if (!stored) return 0;
    // Memory keeps the number, Redis its decimal text.
    std::optional<Json> value = decodeCached(*stored);
    return value && value->is_number_integer() ? value->get<int64_t>() : 0;
}

void TaggedCache::removeByTag(std::string_view tag) {
    std::lock_guard lock(processLock());
    // Comes before the list is read, so values being computed under this tag are rejected even if
    // the method returns early.
    advanceGeneration(tag);
    const std::string listKey = tagKey(tag);
    bool readFailed = false;
    std::optional<std::vector<std::string>> keys = readTagList(listKey, readFailed);
    // Without the list its entries could never be dropped again: keep it for a later attempt.
    if (readFailed) return;
    if (keys && !keys->empty()) {
        try {
            store_->removeMany(*keys);
        } catch (const std::exception& e) {
            VLOG_ERROR("cache: removing the entries of tag list {} failed: {}", listKey, e.what());
        }
    }
    try {
        store_->remove(listKey);
    } catch (const std::exception& e) {
        VLOG_ERROR("cache: removing tag list {} failed: {}", listKey, e.what());
    }
}

namespace {

/// Per thread: the reply texts of stored values read lately, by the value's address. A slot whose value
/// still lives names that very value, since no other live value can sit at its address.
struct TextMemo {
    // The weak pointer does not keep the cached value alive; it shows whether the address still
    // belongs to the value the text was made from. The type pointer tells apart texts encoded from
    // different forms of one value.
    struct Slot {
        std::weak_ptr<const Json> value;
        const Json* address = nullptr;
        const void* type = nullptr;
        std::shared_ptr<const std::string> text;
    };
    std::array<Slot, 64> slots;

    Slot& slotOf(const Json* address) {
        // The shift drops low address bits that alignment tends to keep equal. Address 0x1010
        // gives 257 % 64 = slot 1, while 0x1000 and 0x1400 both give slot 0, where the later one
        // replaces the earlier.
        return slots[(reinterpret_cast<uintptr_t>(address) >> 4) % slots.size()];
    }
};

// Each thread has its own memo, so slots are read and written without a lock.
thread_local TextMemo textMemo;

}  // namespace

std::shared_ptr<const std::string> TaggedCache::rememberedText(const std::shared_ptr<const Json>& hit,
                                                               const void* type) const {
    if (!store_->sharesValues()) return nullptr;
    const auto& slot = textMemo.slotOf(hit.get());
    // The expiry check guards against a new value allocated at a freed address. It also rejects a
    // null hit, which matches the null address of an unused slot.
    if (slot.address != hit.get() || slot.type != type || slot.value.expired()) return nullptr;
    return slot.text;
}

std::shared_ptr<const std::string> TaggedCache::rememberText(const std::shared_ptr<const Json>& hit,
                                                             const void* type, const Json& form) const {
    auto text = std::make_shared<const std::string>(frame::encodeJson(form));
    // Overwrites whatever the slot held. The text is returned even when it cannot be remembered.
    if (hit && store_->sharesValues()) textMemo.slotOf(hit.get()) = {hit, hit.get(), type, text};
    return text;
}

// Calls remove, which takes processLock, so it must not be called with that lock held.
void TaggedCache::dropUndecodable(std::string_view key) {
    VLOG_ERROR("cache: entry {} cannot be decoded; it is dropped and read again", key);
    remove(key);
}

// A value that is not a string is returned unchanged; a string is parsed as JSON text. Parsing
// runs without exceptions, so malformed text gives nullopt, while the text null gives a present
// JSON null.
std::optional<Json> decodeCached(const Json& value) {
    if (!value.is_string()) return value;
    const auto& text = value.get_ref<const std::string&>();
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// The pool is needed only when redis.open is true and is ignored otherwise. It stays owned by the
// caller.
std::unique_ptr<TaggedCache> makeTaggedCache(const frame::Config& config, RedisPool* pool) {
    if (config.getBool("redis.open")) {
        if (!pool) throw std::invalid_argument("redis.open is true but no Redis pool was given");
        return std::make_unique<TaggedCache>(std::make_unique<RedisCacheStore>(*pool));
    }
    return std::make_unique<TaggedCache>(std::make_unique<MemoryCacheStore>());
}

}  // namespace velmo::cache
