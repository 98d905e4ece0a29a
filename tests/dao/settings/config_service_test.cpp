// The system-parameter service against a real database: the cached lookup by key, the entries each
// change drops, the key checks and the list filters.

#include "settings/config_service.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "frame/params.hpp"
#include "frame/record.hpp"
#include "store/conn.hpp"
#include "support/api_failure.hpp"
#include "support/test_db.hpp"

namespace velmo::settings {
namespace {

using velmo::test::failureOf;

// Tests run the parameter service on real rows with an in-memory cache in front, and compare three
// views of one key: the cached lookup, the cache entry itself and the table. Changes made through
// the service's table drop cache entries, while raw SQL leaves them in place, so an old value in
// an answer shows that it came from the cache. The lookup helper fills the cache as it reads,
// which makes the order of lookups and changes part of each test.
class ConfigServiceTest : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the fixture would go on building after a failed start.
        if (HasFatalFailure()) return;
        cache_ = std::make_unique<cache::TaggedCache>(std::make_unique<cache::MemoryCacheStore>());
        service_ = std::make_unique<ConfigService>(*cache_);
    }

    /// Adds the parameter `key` as user 7.
    void add(const std::string& key, const std::string& value) { table().add(form(key, value), 7); }
    static Configs::AddReq form(const std::string& key, const std::string& value, int64_t type = 0,
                                const std::string& name = "") {
        Configs::AddReq req;
        req.configName = name.empty() ? "名称 " + key : name;
        req.configKey = key;
        req.configValue = value;
        req.configType = type;
        return req;
    }
    static Configs::EditReq editOf(int64_t id, const Configs::AddReq& form) {
        Configs::EditReq req;
        // Only the SysConfig part is assigned. The id is set afterwards, so the assignment cannot
        // overwrite it.
        static_cast<SysConfig&>(req) = form;
        req.configId = static_cast<uint64_t>(id);
        return req;
    }
    const Configs::Service& table() { return service_->table(); }
    // Gives 0 when no row has the key. The query does not leave out deleted rows, so the tests
    // call it while the key has a single row.
    int64_t idOf(const std::string& key) {
        auto rows = db().acquire()->query("SELECT config_id FROM sys_config WHERE config_key = ?", {key});
        return rows.empty() ? 0 : rows[0].getI64("config_id").value_or(0);
    }
    // Reads through the cache and so fills it: a call made before a change leaves an entry that
    // the change has to drop.
    std::optional<std::string> valueOf(const std::string& key) {
        auto found = service_->getConfigByKey(key);
        return found ? std::optional<std::string>(found->configValue) : std::nullopt;
    }
    // Asks the cache without filling it. An entry that records a missing parameter counts as
    // cached too.
    bool cached(const std::string& key) { return cache_->get(ConfigService::cacheKeyOf(key)).has_value(); }

    // Declared before service_, so that reverse destruction order ends the service before the
    // cache it was given.
    std::unique_ptr<cache::TaggedCache> cache_;
    std::unique_ptr<ConfigService> service_;
};

TEST_F(ConfigServiceTest, LookupCachesRowsAndTheirAbsence) {
    EXPECT_EQ(failureOf([&] { service_->getConfigByKey(""); }), "参数key不能为空");
    EXPECT_EQ(ConfigService::cacheKeyOf("sys.uploadFile.fileSize"),
              "cacheOv2_sysConfigTagsys.uploadFile.fileSize");

    EXPECT_EQ(valueOf("a.key"), std::nullopt);
    EXPECT_TRUE(cached("a.key")) << "the absence is cached too";
    EXPECT_EQ(valueOf("a.key"), std::nullopt);

    // The key's absence is cached at this point. If the add did not drop that entry, the lookup
    // below would still find nothing.
    add("a.key", "1");
    EXPECT_FALSE(cached("a.key")) << "an add drops the entry of its key";
    EXPECT_EQ(valueOf("a.key"), "1");

    // A change made behind the service's back is not seen while the entry lives.
    exec("UPDATE sys_config SET config_value = '2' WHERE config_key = 'a.key'");
    EXPECT_EQ(valueOf("a.key"), "1");
    auto row = service_->getByKey("a.key");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->configValue, "2") << "the uncached read sees the table";
    EXPECT_EQ(row->createdBy, 7u);
}

TEST_F(ConfigServiceTest, AnEditThatChangesTheKeyDropsTheOldAndTheNewEntry) {
    add("old.key", "v1");
    const int64_t id = idOf("old.key");
    EXPECT_EQ(valueOf("old.key"), "v1");
    // This lookup caches the absence of new.key. The edit must drop it along with the entry of
    // old.key, or the new key would seem missing after the rename.
    EXPECT_EQ(valueOf("new.key"), std::nullopt);

    auto edit = editOf(id, form("new.key", "v2", 1, "改名"));
    table().edit(edit, 9);
    EXPECT_EQ(valueOf("old.key"), std::nullopt) << "the former key has no row any more";
    EXPECT_EQ(valueOf("new.key"), "v2");
    auto row = table().get(static_cast<uint64_t>(id));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->updatedBy, 9u);
    EXPECT_EQ(row->createdBy, 7u);
    EXPECT_EQ(row->configType, 1);

    // Keeping its own key is fine; another parameter's key is not.
    EXPECT_EQ(failureOf([&] { table().edit(edit, 9); }), "");
    // The edit still carries the first row's id, so giving it this second live key makes it a
    // conflict between two rows.
    add("other.key", "o");
    edit.configKey = "other.key";
    EXPECT_EQ(failureOf([&] { table().edit(edit, 9); }), "参数键名已经存在");
    EXPECT_EQ(failureOf([&] { add("new.key", "x"); }), "参数键名已经存在");
    // An id of no parameter changes nothing and succeeds.
    edit.configId = 9999;
    // The key is unused, so the key check has nothing to refuse and only the unknown id is tested.
    // The lookup that follows shows that the edit inserted no row.
    edit.configKey = "ghost.key";
    EXPECT_EQ(failureOf([&] { table().edit(edit, 9); }), "");
    EXPECT_EQ(valueOf("ghost.key"), std::nullopt);
}

TEST_F(ConfigServiceTest, DeleteDropsEveryLookup) {
    add("k1", "1");
    add("k2", "2");
    EXPECT_EQ(valueOf("k1"), "1");
    EXPECT_EQ(valueOf("k2"), "2");
    table().remove({idOf("k1")});
    EXPECT_FALSE(cached("k2")) << "the whole tag goes";
    EXPECT_EQ(valueOf("k1"), std::nullopt);
    // The row of k2 was never touched. Its value comes back from the table, because deleting k1
    // emptied its cache entry as well.
    EXPECT_EQ(valueOf("k2"), "2");
}

TEST_F(ConfigServiceTest, AKeyHeldOnlyByDeletedRowsCanBeAddedAndRenamedToAgain) {
    add("sys.uploadFile.fileSize", "10M");
    add("other.key", "o");
    const int64_t otherId = idOf("other.key");
    table().remove({idOf("sys.uploadFile.fileSize")});
    EXPECT_EQ(failureOf([&] { add("sys.uploadFile.fileSize", "20M"); }), "");
    EXPECT_EQ(valueOf("sys.uploadFile.fileSize"), "20M");
    EXPECT_EQ(failureOf([&] { add("sys.uploadFile.fileSize", "30M"); }), "参数键名已经存在")
        << "a live row still holds its key";

    // Raw SQL leaves the cached "20M" in place. The rename below must drop the entry of its new
    // key, or the last lookup would still answer "20M" instead of "40M".
    exec("UPDATE sys_config SET deleted_at = NOW() WHERE config_key = 'sys.uploadFile.fileSize'");
    const auto rename = editOf(otherId, form("sys.uploadFile.fileSize", "40M", 0, "改名"));
    EXPECT_EQ(failureOf([&] { table().edit(rename, 1); }), "");
    EXPECT_EQ(valueOf("sys.uploadFile.fileSize"), "40M");
    auto rows = db().acquire()->query(
        "SELECT COUNT(*) AS n FROM sys_config WHERE config_key = 'sys.uploadFile.fileSize' AND deleted_at IS "
        "NOT "
        "NULL");
    // The two are the rows added with "10M" and "20M". The renamed row is live and is not counted.
    EXPECT_EQ(rows.at(0).getI64("n"), 2) << "the deleted rows stay";
}

TEST_F(ConfigServiceTest, ListFilters) {
    add("sys.a", "1");
    add("sys.b", "2");
    add("app.c", "3");
    exec("UPDATE sys_config SET created_at = '2024-01-01 10:00:00' WHERE config_key = 'sys.a'");
    exec("UPDATE sys_config SET created_at = '2024-01-05 10:00:00' WHERE config_key = 'sys.b'");
    exec(
        "UPDATE sys_config SET created_at = '2024-02-01 10:00:00', config_type = 1 WHERE config_key = "
        "'app.c'");
    // Values pass through the same parameter binding as a request, so text such as "1" is
    // converted to the field's type on the way.
    auto list = [&](std::initializer_list<std::pair<const char*, Json>> values) {
        frame::Params params;
        for (const auto& [name, value] : values) params.set(name, value);
        return table().list(frame::bindParams<Configs::ListReq>(params));
    };

    auto page = list({{"configKey", "sys."}});
    EXPECT_EQ(page.total, 2);
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].configKey, "sys.a") << "config_id ascending";

    // The bounds equal the creation times of sys.a and sys.b to the second, so excluding either
    // end would give 1. app.c, from February, falls outside.
    EXPECT_EQ(list({{"beginTime", "2024-01-01 10:00:00"}, {"endTime", "2024-01-05 10:00:00"}}).total, 2)
        << "both ends included";

    page = list({{"configType", "1"}});
    ASSERT_EQ(page.total, 1);
    EXPECT_EQ(page.rows[0].configKey, "app.c");
    // "x" is read as type 0, which sys.a and sys.b have. app.c was set to type 1, so the total is
    // 2 rather than 3 or an error.
    EXPECT_EQ(list({{"configType", "x"}}).total, 2) << "not a number: 0";

    // Three rows at two a page leave one for page 2, the row with the highest config_id.
    page = list({{"pageNum", 2}, {"pageSize", 2}});
    EXPECT_EQ(page.currentPage, 2);
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].configKey, "app.c");
}

}  // namespace
}  // namespace velmo::settings
