// The cached menu-rule list against a real table: a cached entry that cannot be decoded is dropped and the
// table read again, in memory mode and with text entries as Redis keeps them; an empty list is not stored.
// A name or path check that cannot read answers the message of its operation. A changed entry is
// decoded while another request still reads the table.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/auth_rule_service.hpp"
#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "settings/dict_data_service.hpp"
#include "support/api_failure.hpp"
#include "support/test_db.hpp"

namespace velmo::access {
namespace {

/// Keeps every value as text and hands out a fresh copy on each read, as the Redis store does.
class TextStore final : public cache::CacheStore {
  public:
    std::optional<Json> get(std::string_view key) override { return inner_.get(key); }
    void set(std::string_view key, const Json& value, std::chrono::milliseconds ttl) override {
        inner_.set(key, value.is_string() ? value : Json(value.dump()), ttl);
    }
    void remove(std::string_view key) override { inner_.remove(key); }
    void removeMany(const std::vector<std::string>& keys) override { inner_.removeMany(keys); }

  private:
    cache::MemoryCacheStore inner_;
};

std::vector<uint64_t> ids(const std::vector<SysAuthRuleInfoRes>& list) {
    std::vector<uint64_t> out;
    for (const auto& r : list) out.push_back(r.id);
    return out;
}

class RuleCacheTest : public test::DbTest {
  protected:
    void addRule(uint64_t id, int weigh) {
        db().acquire()->exec(
            "INSERT INTO sys_auth_rule (id, name, title, weigh, status) VALUES (?, ?, ?, ?, 1)",
            {id, "system/r" + std::to_string(id), "t", weigh});
    }
};

TEST_F(RuleCacheTest, UndecodableEntryIsDroppedAndTheTableReadAgain) {
    struct Case {
        const char* name;
        bool textMode;
        Json entry;  // what an earlier process (or a fault) left under the key
    };
    const Case cases[] = {
        {"memory, not a list", false, Json{{"id", 1}}},
        {"memory, list of non-rules", false, Json{1, 2}},
        {"memory, text that is not JSON", false, Json("{broken")},
        {"text, not JSON", true, Json("{broken")},
        {"text, list of non-rules", true, Json("[\"a\"]")},
    };
    for (bool tableEmpty : {true, false}) {
        if (!tableEmpty) {
            addRule(1, 0);
            addRule(2, 5);
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (tableEmpty ? ", empty table" : ", two rules"));
            std::unique_ptr<cache::CacheStore> store;
            if (c.textMode) {
                store = std::make_unique<TextStore>();
            } else {
                store = std::make_unique<cache::MemoryCacheStore>();
            }
            cache::TaggedCache cache(std::move(store));
            settings::DictDataService dicts(cache);
            RuleService service(cache, dicts);
            cache.set(cache::kSysAuthMenu, c.entry, {}, cache::kSysAuthTag);

            const auto rules = service.getMenuList();
            const std::vector<uint64_t> expected =
                tableEmpty ? std::vector<uint64_t>{} : std::vector<uint64_t>{2, 1};
            EXPECT_EQ(ids(rules), expected);
            if (tableEmpty) {
                EXPECT_FALSE(cache.get(cache::kSysAuthMenu)) << "the bad entry is gone and [] is not stored";
                continue;
            }
            // The table's list replaced the bad entry, and the next read is served from it.
            auto hit = cache.get(cache::kSysAuthMenu);
            ASSERT_TRUE(hit);
            auto decoded = cache::decodeCached(*hit);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->size(), 2u);
            db().acquire()->exec("DELETE FROM sys_auth_rule WHERE id = 1");
            EXPECT_EQ(ids(service.getMenuList()), (std::vector<uint64_t>{2, 1}));
            addRule(1, 0);
        }
    }
}

TEST_F(RuleCacheTest, UniquenessCheckThatCannotReadFailsWithItsOperation) {
    addRule(1, 0);
    cache::TaggedCache cache(std::make_unique<cache::MemoryCacheStore>());
    settings::DictDataService dicts(cache);
    RuleService service(cache, dicts);
    MenuReq req;
    req.menuType = 2;
    req.name = "system/fresh";
    req.title = "t";
    req.path = "/fresh";
    db().acquire()->exec("RENAME TABLE sys_auth_rule TO sys_auth_rule_away");
    // A check that cannot count must neither pass nor claim the name is taken.
    EXPECT_EQ(test::failureOf([&] { service.addMenu(req); }), "添加菜单失败");
    EXPECT_EQ(test::failureOf([&] { service.editMenu(req, 1); }), "修改菜单失败");
    db().acquire()->exec("RENAME TABLE sys_auth_rule_away TO sys_auth_rule");
    EXPECT_NE(service.addMenu(req), 0u);
}

TEST_F(RuleCacheTest, ChangedEntryIsDecodedWhileAnotherRequestReadsTheTable) {
    addRule(1, 0);
    cache::TaggedCache cache(std::make_unique<cache::MemoryCacheStore>());
    settings::DictDataService dicts(cache);
    RuleService service(cache, dicts);
    // The table stays locked, so the first request's read waits inside the miss.
    auto locker = db().acquire();
    locker->exec("LOCK TABLES sys_auth_rule WRITE");
    auto reading = std::async(std::launch::async, [&] { return ids(service.getMenuList()); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < deadline) {
        started = !db().acquire()
                       ->query(
                           "SELECT 1 FROM information_schema.processlist WHERE state LIKE '%lock%' AND "
                           "info LIKE '%sys_auth_rule%' AND info NOT LIKE '%processlist%'")
                       .empty();
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!started) {
        locker->exec("UNLOCK TABLES");
        FAIL() << "the first read never waited for the table";
    }
    // Meanwhile another process files a new list: decoding it needs no table read and no wait.
    SysAuthRuleInfoRes other;
    other.id = 2;
    other.name = "system/r2";
    cache.set(cache::kSysAuthMenu, store::toJson(std::vector<SysAuthRuleInfoRes>{other}), {},
              cache::kSysAuthTag);
    auto decoding = std::async(std::launch::async, [&] { return ids(service.getMenuList()); });
    const bool decoded = decoding.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    locker->exec("UNLOCK TABLES");
    ASSERT_TRUE(decoded) << "the decode waited for the other request's table read";
    EXPECT_EQ(decoding.get(), std::vector<uint64_t>{2});
    reading.get();
}

}  // namespace
}  // namespace velmo::access
