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
#include "store/conn.hpp"
#include "support/api_failure.hpp"
#include "support/test_db.hpp"

namespace velmo::settings {
namespace {

using velmo::test::failureOf;

class ConfigServiceTest : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        cache_ = std::make_unique<cache::TaggedCache>(std::make_unique<cache::MemoryCacheStore>());
        service_ = std::make_unique<ConfigService>(*cache_);
    }

    SysConfigAddReq addReq(const std::string& key, const std::string& value) {
        SysConfigAddReq req;
        req.input = {"名称 " + key, key, value, 0, ""};
        req.createBy = 7;
        return req;
    }
    int64_t idOf(const std::string& key) {
        auto rows = db().acquire()->query("SELECT config_id FROM sys_config WHERE config_key = ?", {key});
        return rows.empty() ? 0 : rows[0].getI64("config_id").value_or(0);
    }
    std::optional<std::string> valueOf(const std::string& key) {
        auto found = service_->getConfigByKey(key);
        return found ? std::optional<std::string>(found->configValue) : std::nullopt;
    }
    bool cached(const std::string& key) { return cache_->get(ConfigService::cacheKeyOf(key)).has_value(); }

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

    service_->add(addReq("a.key", "1"));
    EXPECT_FALSE(cached("a.key")) << "an add drops the entry of its key";
    EXPECT_EQ(valueOf("a.key"), "1");

    // A change made behind the service's back is not seen while the entry lives.
    exec("UPDATE sys_config SET config_value = '2' WHERE config_key = 'a.key'");
    EXPECT_EQ(valueOf("a.key"), "1");
    auto row = service_->getByKey("a.key");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->configValue, "2") << "the uncached read sees the table";
    EXPECT_EQ(row->createBy, 7u);
}

TEST_F(ConfigServiceTest, AnEditThatChangesTheKeyDropsTheOldAndTheNewEntry) {
    service_->add(addReq("old.key", "v1"));
    const int64_t id = idOf("old.key");
    EXPECT_EQ(valueOf("old.key"), "v1");
    EXPECT_EQ(valueOf("new.key"), std::nullopt);

    SysConfigEditReq edit;
    edit.configId = id;
    edit.input = {"改名", "new.key", "v2", 1, "r"};
    edit.updateBy = 9;
    service_->editSave(edit);
    EXPECT_EQ(valueOf("old.key"), std::nullopt) << "the former key has no row any more";
    EXPECT_EQ(valueOf("new.key"), "v2");
    auto row = service_->getById(id);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->updateBy, 9u);
    EXPECT_EQ(row->createBy, 7u);
    EXPECT_EQ(row->configType, 1);

    // Keeping its own key is fine; another parameter's key is not.
    EXPECT_EQ(failureOf([&] { service_->editSave(edit); }), "");
    service_->add(addReq("other.key", "o"));
    edit.input.configKey = "other.key";
    EXPECT_EQ(failureOf([&] { service_->editSave(edit); }), "参数键名已经存在");
    EXPECT_EQ(failureOf([&] { service_->add(addReq("new.key", "x")); }), "参数键名已经存在");
    // An id of no parameter changes nothing and succeeds.
    edit.configId = 9999;
    edit.input.configKey = "ghost.key";
    EXPECT_EQ(failureOf([&] { service_->editSave(edit); }), "");
    EXPECT_EQ(valueOf("ghost.key"), std::nullopt);
}

TEST_F(ConfigServiceTest, DeleteDropsEveryLookup) {
    service_->add(addReq("k1", "1"));
    service_->add(addReq("k2", "2"));
    EXPECT_EQ(valueOf("k1"), "1");
    EXPECT_EQ(valueOf("k2"), "2");
    service_->deleteByIds({idOf("k1")});
    EXPECT_FALSE(cached("k2")) << "the whole tag goes";
    EXPECT_EQ(valueOf("k1"), std::nullopt);
    EXPECT_EQ(valueOf("k2"), "2");
}

TEST_F(ConfigServiceTest, AKeyHeldOnlyByDeletedRowsCanBeAddedAndRenamedToAgain) {
    service_->add(addReq("sys.uploadFile.fileSize", "10M"));
    service_->add(addReq("other.key", "o"));
    const int64_t otherId = idOf("other.key");
    service_->deleteByIds({idOf("sys.uploadFile.fileSize")});
    EXPECT_EQ(failureOf([&] { service_->checkConfigKeyUniqueAll("sys.uploadFile.fileSize"); }), "");
    EXPECT_EQ(failureOf([&] { service_->add(addReq("sys.uploadFile.fileSize", "20M")); }), "");
    EXPECT_EQ(valueOf("sys.uploadFile.fileSize"), "20M");
    EXPECT_EQ(failureOf([&] { service_->add(addReq("sys.uploadFile.fileSize", "30M")); }), "参数键名已经存在")
        << "a live row still holds its key";

    exec("UPDATE sys_config SET deleted_at = NOW() WHERE config_key = 'sys.uploadFile.fileSize'");
    SysConfigEditReq rename;
    rename.configId = otherId;
    rename.input = {"改名", "sys.uploadFile.fileSize", "40M", 0, ""};
    EXPECT_EQ(failureOf([&] { service_->editSave(rename); }), "");
    EXPECT_EQ(valueOf("sys.uploadFile.fileSize"), "40M");
    auto rows = db().acquire()->query(
        "SELECT COUNT(*) AS n FROM sys_config WHERE config_key = 'sys.uploadFile.fileSize' AND deleted_at IS "
        "NOT "
        "NULL");
    EXPECT_EQ(rows.at(0).getI64("n"), 2) << "the deleted rows stay";
}

TEST_F(ConfigServiceTest, ListFilters) {
    service_->add(addReq("sys.a", "1"));
    service_->add(addReq("sys.b", "2"));
    service_->add(addReq("app.c", "3"));
    exec("UPDATE sys_config SET created_at = '2024-01-01 10:00:00' WHERE config_key = 'sys.a'");
    exec("UPDATE sys_config SET created_at = '2024-01-05 10:00:00' WHERE config_key = 'sys.b'");
    exec(
        "UPDATE sys_config SET created_at = '2024-02-01 10:00:00', config_type = 1 WHERE config_key = "
        "'app.c'");

    SysConfigSearchReq req;
    req.configKey = "sys.";
    auto page = service_->selectListByPage(req);
    EXPECT_EQ(page.total, 2);
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].configKey, "sys.a") << "config_id ascending";

    req = {};
    req.page.beginTime = "2024-01-01 10:00:00";
    req.page.endTime = "2024-01-05 10:00:00";
    EXPECT_EQ(service_->selectListByPage(req).total, 2) << "both ends included";

    req = {};
    req.configType = "1";
    page = service_->selectListByPage(req);
    ASSERT_EQ(page.total, 1);
    EXPECT_EQ(page.rows[0].configKey, "app.c");
    req.configType = "x";  // not a number: 0
    EXPECT_EQ(service_->selectListByPage(req).total, 2);

    req = {};
    req.page.pageNum = 2;
    req.page.pageSize = 2;
    page = service_->selectListByPage(req);
    EXPECT_EQ(page.currentPage, 2);
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].configKey, "app.c");
}

}  // namespace
}  // namespace velmo::settings
