#pragma once
// The shared cache of read-mostly results, in process memory or in Redis, with tags that drop a whole
// family of entries at once.

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cache/memory_cache.hpp"
#include "frame/json.hpp"

namespace velmo::frame {
class Config;
}

namespace velmo::cache {

class RedisPool;

/// Storage behind the tagged cache. Implementations are thread-safe and throw on storage failures.
class CacheStore {
  public:
    virtual ~CacheStore() = default;
    /// The value under `key`, or nullopt when absent.
    virtual std::optional<Json> get(std::string_view key) = 0;
    /// The value under `key` without a copy where the store can share it (null when absent).
    virtual std::shared_ptr<const Json> getShared(std::string_view key) {
        auto v = get(key);
        return v ? std::make_shared<const Json>(std::move(*v)) : nullptr;
    }
    /// True when getShared() hands out the stored value itself, so that the same pointer means the same
    /// value; false when each read makes a new one.
    virtual bool sharesValues() const { return false; }
    /// Stores `value` under `key`; a lifetime of 0 means none.
    virtual void set(std::string_view key, const Json& value, std::chrono::milliseconds ttl) = 0;
    /// Removes the entry of `key` (absent is fine).
    virtual void remove(std::string_view key) = 0;
    /// Removes the entries of every key in `keys` in one step.
    virtual void removeMany(const std::vector<std::string>& keys) = 0;
    /// Adds `by` (which may be negative) to the counter under `key` in one atomic step and returns the new
    /// count; a new counter starts at `by` and lives `life` (> 0), from its first or its latest change. A
    /// store that keeps no counters throws std::logic_error.
    virtual int64_t increment(std::string_view key, int64_t by, std::chrono::milliseconds life,
                              CounterLife from);
};

/// Keeps values as they are, in this process only.
class MemoryCacheStore final : public CacheStore {
  public:
    /// An empty store on its own MemoryCache.
    MemoryCacheStore() = default;
    std::optional<Json> get(std::string_view key) override;
    std::shared_ptr<const Json> getShared(std::string_view key) override { return cache_.getShared(key); }
    bool sharesValues() const override { return true; }
    void set(std::string_view key, const Json& value, std::chrono::milliseconds ttl) override;
    void remove(std::string_view key) override;
    void removeMany(const std::vector<std::string>& keys) override;
    int64_t increment(std::string_view key, int64_t by, std::chrono::milliseconds life,
                      CounterLife from) override;

  private:
    MemoryCache cache_;
};

/// Keeps values in Redis: a text value unchanged, any other value as its JSON text; SET without a lifetime,
/// SETEX with the lifetime in whole seconds otherwise. get() returns the stored text as a JSON string,
/// whatever was stored, so readers decode records themselves (decodeCached). Throws RedisError.
class RedisCacheStore final : public CacheStore {
  public:
    /// Uses `pool`, which must outlive the store.
    explicit RedisCacheStore(RedisPool& pool) : pool_(pool) {}
    std::optional<Json> get(std::string_view key) override;
    void set(std::string_view key, const Json& value, std::chrono::milliseconds ttl) override;
    void remove(std::string_view key) override;
    void removeMany(const std::vector<std::string>& keys) override;
    /// INCRBY, and PEXPIRE when the counter is new or `from` is FromLast, in one script run.
    int64_t increment(std::string_view key, int64_t by, std::chrono::milliseconds life,
                      CounterLife from) override;

  private:
    RedisPool& pool_;
};

std::optional<Json> decodeCached(const Json& value);

/// How a cached value of type T is written and read back. The default uses the value's JSON conversions
/// (records convert in their row form, see store/mapping.hpp); decode gives nullopt for a value of
/// another shape.
template <class T>
struct CacheCodec {
    static Json encode(const T& value) { return Json(value); }
    static std::optional<T> decode(const Json& json) {
        try {
            return json.get<T>();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
};

/// The handle services use the shared cache through (cacheTagService). Storage failures are logged at
/// error level and never thrown: a failed read is a miss. Every set(), remove() and the whole of
/// removeByTag() hold one lock shared by all instances in the process, so a key filed while its tag is
/// being dropped is either dropped with it or filed afterwards; get() takes no lock. Each removal also
/// advances the generation of its key or tag, and getOrLoad() stores what it loaded only when neither its
/// key nor its tag was removed in the process meanwhile: a load that read the tables before a change
/// never files its old value after the change's drop.
class TaggedCache {
  public:
    /// A cache over `store`.
    explicit TaggedCache(std::unique_ptr<CacheStore> store);

    /// Stores `value` under `key` with the lifetime (0: none). With a tag, first files the key at the head
    /// of the tag's list. When the list cannot be read or written the value is not stored either, so no
    /// entry can outlive a drop of its tag; an undecodable list is left as it is and the value stored.
    void set(std::string_view key, const Json& value,
             std::chrono::milliseconds ttl = std::chrono::milliseconds{0}, std::string_view tag = {});
    /// The value under `key` (a JSON text in Redis mode, see decodeCached), or nullopt.
    std::optional<Json> get(std::string_view key);
    /// As get(), without copying in memory mode: hot readers keep what they derived from a value and
    /// reuse it while the same pointer (memory) or the same text (Redis) comes back.
    std::shared_ptr<const Json> getShared(std::string_view key);
    /// Removes the entry of `key`.
    void remove(std::string_view key);

    /// Adds `by` to the counter under `key` (see CacheStore::increment) and returns the new count, or
    /// nullopt when the store fails (logged). Counters are filed under no tag.
    std::optional<int64_t> increment(std::string_view key, int64_t by, std::chrono::milliseconds life,
                                     CounterLife from);
    /// The count of the counter under `key`: 0 when absent, nullopt when the store fails (logged).
    std::optional<int64_t> count(std::string_view key);

    /// The one read-through of every cached read: the value under `key` as T, the same in both modes;
    /// on a miss `load()` (which throws on failure, storing nothing) and its result is filed under `tag`
    /// unless `keep(result)` says no. An entry that cannot be decoded as T is dropped and loaded again.
    template <class T, class Load, class Keep = bool (*)(const T&)>
    T getOrLoad(
        std::string_view key, std::string_view tag, Load&& load, Keep keep = [](const T&) { return true; }) {
        // Shared, not copied: in memory mode the stored structure is decoded in place.
        if (auto hit = getShared(key)) {
            if (auto decoded = decodeHit<T>(*hit)) return std::move(*decoded);
            dropUndecodable(key);
        }
        return loadAndKeep<T>(key, tag, std::forward<Load>(load), keep);
    }
    /// getOrLoad's value as the text a reply carries: encodeJson of its cached form. In memory mode each
    /// thread encodes a stored value once and reuses the text while the same value comes back.
    template <class T, class Load, class Keep = bool (*)(const T&)>
    std::shared_ptr<const std::string> getOrLoadText(
        std::string_view key, std::string_view tag, Load&& load, Keep keep = [](const T&) { return true; }) {
        if (auto hit = getShared(key)) {
            if (auto text = rememberedText(hit, &kTypeTag<T>)) return text;
            if (auto decoded = decodeHit<T>(*hit)) {
                return rememberText(hit, &kTypeTag<T>, CacheCodec<T>::encode(*decoded));
            }
            dropUndecodable(key);
        }
        return rememberText(nullptr, &kTypeTag<T>,
                            CacheCodec<T>::encode(loadAndKeep<T>(key, tag, std::forward<Load>(load), keep)));
    }
    /// Removes every entry filed under `tag` and the tag's own list. An undecodable list is only removed
    /// itself; a list that cannot be read is kept, since its entries could not be dropped without it.
    void removeByTag(std::string_view tag);

    /// The key of a tag's list: "cache_tag_" followed by the MD5 hex digest of the tag.
    static std::string tagKey(std::string_view tag);
    /// The storage (tests inspect it).
    CacheStore& store() { return *store_; }

  private:
    template <class T>
    static std::optional<T> decodeHit(const Json& hit) {
        // A text value of a string entry is the value itself; anything else may be JSON text (Redis).
        if constexpr (std::is_same_v<T, std::string>) {
            if (hit.is_string()) return hit.get<std::string>();
        }
        if (!hit.is_string()) return CacheCodec<T>::decode(hit);
        auto structure = decodeCached(hit);
        if (!structure) return std::nullopt;
        return CacheCodec<T>::decode(*structure);
    }
    void dropUndecodable(std::string_view key);
    /// A miss of getOrLoad: loads, and files the result unless `keep` says no or the key or tag was
    /// removed meanwhile.
    template <class T, class Load, class Keep>
    T loadAndKeep(std::string_view key, std::string_view tag, Load&& load, Keep keep) {
        const Generations before = generationsOf(key, tag);
        T value = std::forward<Load>(load)();
        if (keep(value)) setUnlessRemovedSince(before, key, CacheCodec<T>::encode(value), tag);
        return value;
    }
    /// One address per type: a remembered text is reused only for the type it was encoded as.
    template <class T>
    static constexpr char kTypeTag = 0;
    /// The text this thread encoded for the stored value `hit` as the type `type`, or null.
    std::shared_ptr<const std::string> rememberedText(const std::shared_ptr<const Json>& hit,
                                                      const void* type) const;
    /// encodeJson(form), remembered for `hit` (when not null and the store shares its values).
    std::shared_ptr<const std::string> rememberText(const std::shared_ptr<const Json>& hit, const void* type,
                                                    const Json& form) const;
    /// Removal counts of a key's and a tag's slots. Names share a slot by hash; a shared slot only costs
    /// the occasional load that is not stored.
    struct Generations {
        uint64_t key = 0;
        uint64_t tag = 0;
        bool operator==(const Generations&) const = default;
    };
    static Generations generationsOf(std::string_view key, std::string_view tag);
    static void advanceGeneration(std::string_view name);
    /// set() without a lifetime, skipped when the key or the tag was removed since `before`.
    void setUnlessRemovedSince(const Generations& before, std::string_view key, const Json& value,
                               std::string_view tag);
    /// The body of set(); the caller holds processLock().
    void setLocked(std::string_view key, const Json& value, std::chrono::milliseconds ttl,
                   std::string_view tag);
    static std::mutex& processLock();
    std::optional<std::vector<std::string>> readTagList(const std::string& tagKey, bool& readFailed);

    std::unique_ptr<CacheStore> store_;
    /// Removal counts by slot: advanced under processLock() by every removal, read without it before a load.
    static inline std::array<std::atomic<uint64_t>, 64> generations_{};
};

/// The JSON structure of a value read back from the cache: a text is parsed as JSON (Redis mode), any
/// other value is already the structure (memory mode). nullopt for a text that is not JSON.
std::optional<Json> decodeCached(const Json& value);

/// The shared cache for the configuration: Redis when redis.open is true (then `pool` must not be null,
/// else std::invalid_argument), process memory otherwise.
std::unique_ptr<TaggedCache> makeTaggedCache(const frame::Config& config, RedisPool* pool);

}  // namespace velmo::cache
