// The dictionary services against a real database: the cached lookup, the cache drops, the type edit
// that moves its entries, deletes, lists and reads.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "cache/redis_pool.hpp"
#include "dao/cache/redis_test_env.hpp"
#include "frame/api_error.hpp"
#include "frame/config.hpp"
#include "frame/params.hpp"
#include "frame/record.hpp"
#include "settings/dict_data_service.hpp"
#include "settings/dict_type_service.hpp"
#include "store/conn.hpp"
#include "support/api_failure.hpp"
#include "support/test_db.hpp"

namespace velmo::settings {
namespace {

/// The message of the ApiError `f` throws, or "" when it throws none.
using velmo::test::failureOf;

// Both dictionary services work here over one shared cache and real tables, so that a change made
// through either can be seen to drop what the other has cached. Types and entries are seeded with
// plain SQL, which passes by the services' checks and their cache drops; changes under test go
// through the services' tables, using forms built as a client would fill them. Lookup replies are
// compared as JSON, and stored rows are read back with SQL where the services would hide them, as
// with soft-deleted ones. One test swaps the in-memory store for Redis, where cached replies come
// back as text.
std::string dictKey(const std::string& type) { return cache::kSysDictPrefix + type; }

class DictServiceTest : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // Stops here when the base SetUp failed fatally, since such a failure does not leave this
        // function by itself.
        if (HasFatalFailure()) return;
        cache_ = std::make_unique<cache::TaggedCache>(std::make_unique<cache::MemoryCacheStore>());
        typeService_ = std::make_unique<DictTypeService>(*cache_);
        data_ = std::make_unique<DictDataService>(*cache_);
        // Borrowed pointers into the two services, valid as long as typeService_ and data_ hold
        // them.
        types_ = &typeService_->table();
        entries_ = &data_->table();
    }

    std::string text(std::string_view sql, const std::vector<store::Value>& params = {}) {
        auto r = rows(sql, params);
        return r.empty() ? "<none>" : store::asText(r.front().at(0)).value_or("<null>");
    }

    // Inserts past the service: no key check of its own and no cache drop, so a cached reply stays
    // as it was. The table's unique key still applies. Returns the new dict_id.
    uint64_t addType(const std::string& name, const std::string& key, int status = 1,
                     const std::string& remark = "") {
        return db()
            .acquire()
            ->exec(
                "INSERT INTO sys_dict_type (dict_name, dict_type, status, remark, created_at) "
                "VALUES (?, ?, ?, ?, NOW())",
                {name, key, status, remark})
            .insertId;
    }
    // Inserts past the service as addType does, and does not require that a type with this key
    // exists. The new id is cast because dict_code is handled as a signed number here.
    int64_t addEntry(const std::string& type, const std::string& value, const std::string& label,
                     int sort = 0, int isDefault = 0, int status = 1) {
        return static_cast<int64_t>(
            db().acquire()
                ->exec("INSERT INTO sys_dict_data (dict_type, dict_value, dict_label, "
                       "dict_sort, is_default, status, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, NOW())",
                       {type, value, label, sort, isDefault, status})
                .insertId);
    }
    // Runs the cached lookup and parses its text. A call may therefore fill the cache, and several
    // tests use it just for that.
    Json lookup(const std::string& type, const std::string& defaultValue = "") {
        return Json::parse(*data_->dictText(GetDictReq{type, defaultValue}).text);
    }
    /// The keys of the entries of a lookup reply, in order.
    static std::vector<std::string> keysOf(const Json& dict) {
        std::vector<std::string> out;
        // A dictionary without entries has null for "values" rather than an empty array. It yields
        // an empty list here.
        if (dict["values"].is_array()) {
            for (const auto& v : dict["values"]) out.push_back(v["key"].get<std::string>());
        }
        return out;
    }
    static std::vector<int64_t> flagsOf(const Json& dict) {
        std::vector<int64_t> out;
        for (const auto& v : dict["values"]) out.push_back(v["isDefault"].get<int64_t>());
        return out;
    }

    /// A type as a client fills in its form.
    static DictTypes::AddReq typeForm(std::string name, std::string key, uint64_t status,
                                      std::string remark = "") {
        DictTypes::AddReq req;
        req.dictName = std::move(name);
        req.dictType = std::move(key);
        req.status = status;
        req.remark = std::move(remark);
        return req;
    }
    static DictTypes::EditReq typeEdit(int64_t id, std::string name, std::string key, uint64_t status,
                                       std::string remark = "") {
        DictTypes::EditReq req;
        // The shared columns are copied from an add form first and the id is set after, so that
        // the copy cannot replace it.
        static_cast<SysDictType&>(req) = typeForm(std::move(name), std::move(key), status, std::move(remark));
        req.dictId = static_cast<uint64_t>(id);
        return req;
    }
    /// An entry as a client fills in its form.
    static DictEntries::AddReq entryForm(std::string label, std::string value, std::string type, int64_t sort,
                                         std::string css = "", std::string list = "", int64_t isDefault = 0,
                                         int64_t status = 1, std::string remark = "") {
        DictEntries::AddReq req;
        req.dictLabel = std::move(label);
        req.dictValue = std::move(value);
        req.dictType = std::move(type);
        req.dictSort = sort;
        req.cssClass = std::move(css);
        req.listClass = std::move(list);
        req.isDefault = isDefault;
        req.status = status;
        req.remark = std::move(remark);
        return req;
    }
    static DictEntries::EditReq entryEdit(int64_t code, const DictEntries::AddReq& form) {
        DictEntries::EditReq req;
        static_cast<SysDictData&>(req) = form;
        req.dictCode = code;
        return req;
    }
    /// The list parameters as a client sends them.
    template <class Table>
    static typename Table::ListReq search(std::initializer_list<std::pair<const char*, Json>> values) {
        // Goes through the request binding, so that missing parameters get their defaults and text
        // is converted as it is for a real request.
        frame::Params params;
        for (const auto& [name, value] : values) params.set(name, value);
        return frame::bindParams<typename Table::ListReq>(params);
    }

    // Declared first and so destroyed last, after both services that were given a reference to it.
    std::unique_ptr<cache::TaggedCache> cache_;
    std::unique_ptr<DictTypeService> typeService_;
    std::unique_ptr<DictDataService> data_;
    const DictTypes::Service* types_ = nullptr;
    const DictEntries::Service* entries_ = nullptr;
};

TEST_F(DictServiceTest, LookupReadsEnabledTypeAndEveryLiveEntryInOrder) {
    addType("性别", "sys_sex", 1, "用户性别");
    // Same dict_sort as "a" but inserted earlier, so its lower dict_code puts it first. "c" has
    // sort 0 and leads, which gives c, b, a although "b" was inserted first.
    const int64_t b = addEntry("sys_sex", "b", "B", 1);
    addEntry("sys_sex", "a", "A", 1, 1, 0);  // disabled entries are listed too
    addEntry("sys_sex", "c", "C", 0);
    const int64_t gone = addEntry("sys_sex", "gone", "G", 0);
    addEntry("other", "x", "X", 0);
    // Done before the first lookup. Once a reply is cached, a raw update like this one would not
    // show.
    exec("UPDATE sys_dict_data SET deleted_at = NOW() WHERE dict_code = ?", {gone});
    exec("UPDATE sys_dict_data SET remark = 'rb' WHERE dict_code = ?", {b});

    const Json dict = lookup("sys_sex");
    EXPECT_EQ(dict["info"], Json({{"name", "性别"}, {"remark", "用户性别"}}));
    EXPECT_EQ(keysOf(dict), (std::vector<std::string>{"c", "b", "a"})) << "dict_sort, then dict_code";
    // The names shift in the reply: "key" holds dict_value and "value" holds dict_label.
    EXPECT_EQ(dict["values"][1], Json({{"key", "b"}, {"value", "B"}, {"isDefault", 0}, {"remark", "rb"}}));
    EXPECT_EQ(flagsOf(dict), (std::vector<int64_t>{0, 0, 1}));

    // The typed form for other modules says the same.
    const DictRes typed = data_->getDictWithDataByType(GetDictReq{"sys_sex", ""});
    EXPECT_EQ(typed.toJson(), dict);
}

TEST_F(DictServiceTest, LookupHitTouchesNoTable) {
    addType("状态", "sys_status");
    addEntry("sys_status", "1", "正常");
    const Json first = lookup("sys_status");
    // Without a stored entry the check below would prove nothing, so the test ends here if the
    // first lookup did not fill the cache.
    ASSERT_TRUE(cache_->get(dictKey("sys_status")));

    // Without the tables any read would fail: the second lookup must come from the cache alone.
    exec("RENAME TABLE sys_dict_type TO sys_dict_type_away, sys_dict_data TO sys_dict_data_away");
    EXPECT_EQ(lookup("sys_status"), first);
    // The entry was stored with flag 0. Marking the default is done on the cached reply and needs
    // no table.
    EXPECT_EQ(data_->getDictWithDataByType(GetDictReq{"sys_status", "1"}).values.at(0).isDefault, 1);
    // A miss does need them and reports the read that failed.
    EXPECT_EQ(failureOf([&] { lookup("sys_other"); }), "获取字典类型失败");
    exec("RENAME TABLE sys_dict_type_away TO sys_dict_type, sys_dict_data_away TO sys_dict_data");
}

TEST_F(DictServiceTest, DefaultValueMarksMatchingKeysInThisReplyOnly) {
    addType("类型", "kind");
    addEntry("kind", "abc", "甲", 0, 0);
    addEntry("kind", "def", "乙", 1, 1);
    addEntry("kind", "ABC", "丙", 2, 0);

    // A given default replaces the stored flags instead of adding to them: both spellings of abc
    // become 1, and def, stored as 1, becomes 0.
    EXPECT_EQ(flagsOf(lookup("kind", "aBc")), (std::vector<int64_t>{1, 0, 1})) << "letter case ignored";
    const DictRes typed = data_->getDictWithDataByType(GetDictReq{"kind", "DEF"});
    ASSERT_EQ(typed.values.size(), 3u);
    EXPECT_EQ(typed.values[0].isDefault, 0);
    EXPECT_EQ(typed.values[1].isDefault, 1);
    // A default that matches no key clears the flags, so def does not fall back to its stored 1.
    EXPECT_EQ(flagsOf(lookup("kind", "none")), (std::vector<int64_t>{0, 0, 0}));

    // The cached entry and a lookup without a default keep the stored flags.
    EXPECT_EQ(flagsOf(lookup("kind")), (std::vector<int64_t>{0, 1, 0}));
    // The earlier lookups changed flags in their own replies. Had they altered the stored entry,
    // def would not be the only one flagged here.
    auto cached = cache_->get(dictKey("kind"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(flagsOf(*cached), (std::vector<int64_t>{0, 1, 0}));
}

TEST_F(DictServiceTest, NothingIsCachedForDisabledEmptyOrUnknownTypes) {
    addType("停用", "off", 0);
    addEntry("off", "1", "一");
    addType("空", "empty", 1, "无项");

    struct Case {
        std::string type;
        Json expected;
    };
    // A disabled type loses its "info" but its entries are still listed, an enabled type without
    // entries has null "values", and an unknown key has null for both. A reply with either part
    // missing is not cached.
    const Case cases[] = {
        {"off",
         Json::parse(R"({"info":null,"values":[{"key":"1","value":"一","isDefault":0,"remark":""}]})")},
        {"empty", Json::parse(R"({"info":{"name":"空","remark":"无项"},"values":null})")},
        {"unknown", Json::parse(R"({"info":null,"values":null})")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lookup(c.type), c.expected) << c.type;
        EXPECT_FALSE(cache_->get(dictKey(c.type))) << c.type;
    }
    // So the next lookup sees rows written behind the services' back.
    exec("UPDATE sys_dict_type SET status = 1 WHERE dict_type = 'off'");
    addEntry("empty", "e", "E");
    // The earlier reply for "off" had null here. A cached copy of it would hide the status change
    // made with raw SQL.
    EXPECT_EQ(lookup("off")["info"]["name"], "停用");
    EXPECT_EQ(keysOf(lookup("empty")), std::vector<std::string>{"e"});
}

TEST_F(DictServiceTest, EveryChangeDropsTheDictionaryCache) {
    const uint64_t typeId = addType("性别", "sys_sex");
    const int64_t code = addEntry("sys_sex", "1", "男");
    addType("旧", "old_type");

    const auto entryInput = entryForm("男", "1", "sys_sex", 0);
    struct Change {
        const char* what;
        std::function<void()> run;
    };
    // The deletes name id 999, which no row has: they drop the cache even though they change
    // nothing. The type edit keeps status 1, because the lookup of a disabled type is not cached
    // and the next round could not fill its entry.
    const Change changes[] = {
        {"type add", [&] { types_->add(typeForm("新", "new_type", 1), 1); }},
        {"type edit",
         [&] { types_->edit(typeEdit(static_cast<int64_t>(typeId), "性别", "sys_sex", 1, "新备注"), 1); }},
        {"type delete", [&] { types_->remove({999}); }},
        {"entry add", [&] { entries_->add(entryInput, 1); }},
        {"entry edit", [&] { entries_->edit(entryEdit(code, entryInput), 1); }},
        {"entry delete", [&] { entries_->remove({999}); }},
    };
    for (const auto& change : changes) {
        // Both entries are filled again before each change, since the previous one dropped them.
        // The assertions then make sure that there is something to drop.
        lookup("sys_sex");
        typeService_->getAllDictType();
        ASSERT_TRUE(cache_->get(dictKey("sys_sex"))) << change.what;
        ASSERT_TRUE(cache_->get(cache::kSysDictTypeAll)) << change.what;
        change.run();
        EXPECT_FALSE(cache_->get(dictKey("sys_sex"))) << change.what;
        EXPECT_FALSE(cache_->get(cache::kSysDictTypeAll)) << change.what;
    }
    // The lookup after a change reads the tables again.
    entries_->add(entryForm("女", "2", "sys_sex", 5), 1);
    // The two "1" entries are the one seeded at the start and the one added by "entry add" in the
    // loop. "2" has sort 5 and comes last.
    EXPECT_EQ(keysOf(lookup("sys_sex")), (std::vector<std::string>{"1", "1", "2"}));

    // A failed change keeps the cache.
    lookup("sys_sex");
    // The key is refused before any row is written, so nothing has become stale and the cached
    // reply may stay.
    EXPECT_EQ(failureOf([&] { types_->add(typeForm("重复", "sys_sex", 1), 1); }), "字典类型已经存在");
    EXPECT_TRUE(cache_->get(dictKey("sys_sex")));
}

TEST_F(DictServiceTest, TypeEditMovesTheEntriesOfItsKey) {
    const uint64_t id = addType("旧名", "old_key", 1, "r");
    // addType sets no creator. A 5 here differs from the editor's 8, so the check below can tell
    // an untouched creator from an overwritten one.
    exec("UPDATE sys_dict_type SET create_by = 5 WHERE dict_id = ?", {id});
    addEntry("old_key", "1", "一");
    addEntry("old_key", "2", "二");
    const int64_t gone = addEntry("old_key", "3", "三");
    exec("UPDATE sys_dict_data SET deleted_at = NOW() WHERE dict_code = ?", {gone});
    addEntry("other_key", "9", "九");

    // Changes the key and disables the type in one edit. The entries are tied to the type by its
    // key text alone, so they must be rewritten with it or they would belong to no type.
    types_->edit(typeEdit(static_cast<int64_t>(id), "新名", "new_key", 0, "r2"), 8);

    const auto type = *types_->get(id);
    EXPECT_EQ(type.dictName, "新名");
    EXPECT_EQ(type.dictType, "new_key");
    EXPECT_EQ(type.status, 0u);
    EXPECT_EQ(type.remark, "r2");
    EXPECT_EQ(type.updatedBy, 8u);
    EXPECT_EQ(type.createdBy, 5u) << "the creator is never edited";
    // Both queries count live rows only. The third entry was deleted before the edit, and its key
    // afterwards is not checked here.
    EXPECT_EQ(text("SELECT GROUP_CONCAT(dict_value ORDER BY dict_code) FROM sys_dict_data "
                   "WHERE dict_type = 'new_key' AND deleted_at IS NULL"),
              "1,2");
    EXPECT_EQ(text("SELECT COUNT(*) FROM sys_dict_data WHERE dict_type = 'old_key' AND deleted_at IS NULL"),
              "0");
    EXPECT_EQ(text("SELECT dict_type FROM sys_dict_data WHERE dict_value = '9'"), "other_key");

    // Keeping the key is an ordinary edit.
    types_->edit(typeEdit(static_cast<int64_t>(id), "再名", "new_key", 1), 8);
    EXPECT_EQ(text("SELECT COUNT(*) FROM sys_dict_data WHERE dict_type = 'new_key' AND deleted_at IS NULL"),
              "2");
}

TEST_F(DictServiceTest, FailedTypeEditChangesNothing) {
    const uint64_t id = addType("名", "live_key");
    addEntry("live_key", "1", "一");
    const uint64_t deleted = addType("删", "deleted_key");
    exec("UPDATE sys_dict_type SET deleted_at = NOW() WHERE dict_id = ?", {deleted});

    // An unknown id is an error for a type edit, unlike an entry edit, which succeeds without
    // changing anything.
    EXPECT_EQ(failureOf([&] { types_->edit(typeEdit(9999, "x", "y", 1), 1); }), "保存到数据库失败");
    EXPECT_EQ(failureOf([&] { types_->edit(typeEdit(static_cast<int64_t>(deleted), "x", "y", 1), 1); }),
              "保存到数据库失败")
        << "a soft-deleted type cannot be edited";
    EXPECT_EQ(text("SELECT CONCAT(dict_name, '/', dict_type) FROM sys_dict_type WHERE dict_id = ?", {id}),
              "名/live_key");
    // The table holds this one entry, so the query needs no filter. The failed edits asked for key
    // "y" and must not have moved it.
    EXPECT_EQ(text("SELECT dict_type FROM sys_dict_data"), "live_key");
    // The key of a soft-deleted type is free to rename a live type to.
    EXPECT_EQ(failureOf([&] { types_->edit(typeEdit(static_cast<int64_t>(id), "新", "deleted_key", 1), 1); }),
              "");
    EXPECT_EQ(text("SELECT CONCAT(dict_name, '/', dict_type) FROM sys_dict_type WHERE dict_id = ?", {id}),
              "新/deleted_key");
}

TEST_F(DictServiceTest, TypeKeyIsUniqueAmongLiveTypes) {
    const uint64_t id = addType("名", "taken");
    const uint64_t other = addType("他", "other");
    const uint64_t deleted = addType("删", "freed");
    exec("UPDATE sys_dict_type SET deleted_at = NOW() WHERE dict_id = ?", {deleted});

    struct Case {
        const char* what;
        std::function<void()> run;
        const char* failure;
    };
    // The cases run in order on the same tables. "tak" passes although "taken" is live, which
    // shows that the whole key is compared, not a part of it.
    const Case cases[] = {
        {"add of a live type's key", [&] { types_->add(typeForm("再", "taken", 1), 3); }, "字典类型已经存在"},
        {"edit to another live type's key",
         [&] { types_->edit(typeEdit(static_cast<int64_t>(other), "他", "taken", 1), 3); },
         "字典类型已经存在"},
        {"edit keeping its own key",
         [&] { types_->edit(typeEdit(static_cast<int64_t>(id), "名", "taken", 1), 3); }, ""},
        {"add of part of a key", [&] { types_->add(typeForm("部分", "tak", 1), 3); }, ""},
        {"add of a key held only by a deleted type", [&] { types_->add(typeForm("再", "freed", 1), 3); }, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(failureOf(c.run), c.failure) << c.what;
    // The deleted type keeps its row beside the new live one, so uniqueness cannot rest on the key
    // column alone.
    EXPECT_EQ(text("SELECT COUNT(*) FROM sys_dict_type WHERE dict_type = 'freed'"), "2");
    EXPECT_EQ(text("SELECT dict_type FROM sys_dict_type WHERE dict_id = ?", {other}), "other");

    types_->add(typeForm("新的", "fresh", 0, "备注"), 3);
    const auto rowsOf = rows(
        "SELECT dict_name, status, remark, create_by, update_by, created_at IS NOT NULL AS stamped "
        "FROM sys_dict_type WHERE dict_type = 'fresh'");
    ASSERT_EQ(rowsOf.size(), 1u);
    // The add records user 3 as creator and leaves the updater at 0 until a first edit.
    EXPECT_EQ(rowsOf[0].toJson(), Json::parse(R"({"dictName":"新的","status":0,"remark":"备注","createBy":3,)"
                                              R"("updateBy":0,"stamped":1})"));
}

// Two adds of one key at once: the one whose check ran before the other committed is refused by the
// table's unique key at its insert, and answers as the check would have.
TEST_F(DictServiceTest, AKeyTakenAfterTheCheckIsRefusedWithTheSameMessage) {
    auto other = db().acquire();
    other->exec("BEGIN");
    // Left uncommitted, this row is invisible to the add's check, yet it holds the unique key, so
    // the add's own insert has to wait for this transaction to end.
    other->exec("INSERT INTO sys_dict_type (dict_name, dict_type, status) VALUES ('先', 'raced', 1)");

    std::string failure = "<not run>";
    // The thread writes failure and the test reads it only after the join, so the two never touch
    // it at the same time.
    std::thread adding([&] { failure = failureOf([&] { types_->add(typeForm("后", "raced", 1), 2); }); });
    // Past its check, the add waits at its insert for the other transaction's row.
    bool waiting = false;
    // Polls up to 200 times with 50 ms between tries, about 10 seconds, and stops as soon as the
    // insert shows up.
    for (int i = 0; i < 200 && !waiting; ++i) {
        // The process list shows the statement each connection is running. This query starts with
        // SELECT, so the pattern does not match the query itself.
        waiting = text(
                      "SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                      "WHERE INFO LIKE 'INSERT INTO `sys_dict_type`%'") != "0";
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The commit comes before the join because the add is waiting for it. Both come before the
    // assertion, since leaving the test with a joinable thread would end the whole process.
    other->exec("COMMIT");
    adding.join();
    ASSERT_TRUE(waiting) << "the add never waited at its insert";
    EXPECT_EQ(failure, "字典类型已经存在");
    EXPECT_EQ(text("SELECT GROUP_CONCAT(dict_name) FROM sys_dict_type WHERE dict_type = 'raced'"), "先");
}

TEST_F(DictServiceTest, TypeDeleteTakesTheEntriesAlong) {
    const uint64_t a = addType("A", "key_a");
    const uint64_t b = addType("B", "key_b");
    addType("C", "key_c");
    addEntry("key_a", "1", "a1");
    addEntry("key_b", "1", "b1");
    addEntry("key_b", "2", "b2");
    addEntry("key_c", "1", "c1");

    // Id 4242 belongs to no type and must not keep the other two from being deleted.
    types_->remove({static_cast<int64_t>(a), static_cast<int64_t>(b), 4242});
    EXPECT_EQ(
        text("SELECT GROUP_CONCAT(dict_type ORDER BY dict_id) FROM sys_dict_type WHERE deleted_at IS NULL"),
        "key_c");
    EXPECT_EQ(text("SELECT GROUP_CONCAT(dict_label ORDER BY dict_code) FROM sys_dict_data "
                   "WHERE deleted_at IS NOT NULL"),
              "a1,b1,b2")
        << "soft-deleted, not removed";
    EXPECT_EQ(text("SELECT GROUP_CONCAT(dict_label) FROM sys_dict_data WHERE deleted_at IS NULL"), "c1");

    // No type is found for these ids, so no keys are left to delete entries by. The deletion must
    // then touch no entry at all, and type C with its entry stays.
    types_->remove({4242, 4243});
    EXPECT_EQ(text("SELECT COUNT(*) FROM sys_dict_type WHERE deleted_at IS NULL"), "1");
    EXPECT_EQ(text("SELECT COUNT(*) FROM sys_dict_data WHERE deleted_at IS NULL"), "1");
}

TEST_F(DictServiceTest, TypeListFiltersPagesAndOrders) {
    const uint64_t a = addType("用户性别", "sys_user_sex", 1);
    const uint64_t b = addType("系统开关", "sys_normal_disable", 0);
    const uint64_t c = addType("任务状态", "sys_job_status", 1);
    const uint64_t gone = addType("用户类型", "sys_user_type", 1);
    exec("UPDATE sys_dict_type SET deleted_at = NOW() WHERE dict_id = ?", {gone});
    exec("UPDATE sys_dict_type SET created_at = '2024-01-10 08:00:00' WHERE dict_id = ?", {a});
    exec("UPDATE sys_dict_type SET created_at = '2024-02-10 08:00:00' WHERE dict_id = ?", {b});
    exec("UPDATE sys_dict_type SET created_at = '2024-03-10 08:00:00' WHERE dict_id = ?", {c});

    auto ids = [&](const DictTypes::ListReq& req) {
        std::vector<uint64_t> out;
        for (const auto& r : types_->list(req).rows) out.push_back(r.dictId);
        return out;
    };
    using T = DictTypes;
    EXPECT_EQ(ids(search<T>({})), (std::vector<uint64_t>{a, b, c}));
    // Matches part of the name. The deleted type also contains this text and stays out.
    EXPECT_EQ(ids(search<T>({{"dictName", "用户"}})), std::vector<uint64_t>{a});
    EXPECT_EQ(ids(search<T>({{"dictType", "_status"}})), std::vector<uint64_t>{c});
    EXPECT_EQ(ids(search<T>({{"status", "0"}})), std::vector<uint64_t>{b});
    EXPECT_EQ(ids(search<T>({{"status", "off"}})), std::vector<uint64_t>{b}) << "not a number: status 0";
    // A bare date ends at the start of that day.
    EXPECT_EQ(ids(search<T>({{"beginTime", "2024-02-01"}, {"endTime", "2024-03-10"}})),
              std::vector<uint64_t>{b});

    const auto page = types_->list(search<T>({{"pageNum", 2}, {"pageSize", 2}}));
    EXPECT_EQ(page.total, 3);
    EXPECT_EQ(page.currentPage, 2);
    ASSERT_EQ(page.rows.size(), 1u);
    const Json json = page.toJson(frame::kTotalPageListLayout);
    // The whole object is compared, so a list row carries just these columns, without the creator,
    // the updater or the deletion time.
    EXPECT_EQ(json["list"][0], Json::parse(R"({"dictId":)" + std::to_string(c) +
                                           R"(,"dictName":"任务状态","dictType":"sys_job_status","status":1,)"
                                           R"("remark":"","createdAt":"2024-03-10 08:00:00"})"));
    // A page past the last one is no error: it keeps the total of 3 and its own number, and its
    // list is null rather than an empty array.
    EXPECT_EQ(types_->list(search<T>({{"pageNum", 3}, {"pageSize", 2}})).toJson(frame::kTotalPageListLayout),
              Json::parse(R"({"total":3,"page":3,"list":null})"));
    EXPECT_EQ(types_->list(search<T>({})).currentPage, 1) << "page 0 reads as 1";
}

TEST_F(DictServiceTest, EntryListFiltersPagesAndOrders) {
    const int64_t e1 = addEntry("sys_sex", "1", "男性", 2);
    const int64_t e2 = addEntry("sys_sex", "2", "女性", 1, 0, 0);
    const int64_t e3 = addEntry("sys_sex", "3", "未知", 1);
    const int64_t other = addEntry("sys_sex_x", "1", "男", 0);

    auto codes = [&](const DictEntries::ListReq& req) {
        std::vector<int64_t> out;
        for (const auto& r : entries_->list(req).rows) out.push_back(r.dictCode);
        return out;
    };
    using E = DictEntries;
    // Sorts 0, 1, 1, 2 belong to other, e2, e3 and e1. The tie between e2 and e3 is settled by the
    // lower code.
    EXPECT_EQ(codes(search<E>({})), (std::vector<int64_t>{other, e2, e3, e1})) << "dict_sort, then dict_code";
    // A search by part of the key would also bring in "sys_sex_x". The type list does match parts
    // of a key, so the same parameter name works differently in the two lists.
    EXPECT_EQ(codes(search<E>({{"dictType", "sys_sex"}})), (std::vector<int64_t>{e2, e3, e1}))
        << "the exact key only";
    EXPECT_EQ(codes(search<E>({{"dictLabel", "性"}})), (std::vector<int64_t>{e2, e1}));
    EXPECT_EQ(codes(search<E>({{"status", "0"}})), std::vector<int64_t>{e2});

    // The filtered order is e2, e3, e1, so the second page of two holds e1 alone, while the total
    // still counts all three.
    const auto page = entries_->list(search<E>({{"dictType", "sys_sex"}, {"pageNum", 2}, {"pageSize", 2}}));
    EXPECT_EQ(page.currentPage, 2);
    EXPECT_EQ(page.total, 3);
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].dictCode, e1);
}

TEST_F(DictServiceTest, EnabledTypesAreCachedEvenWhenNone) {
    // Unlike the lookup of one type, this list is cached even when it is empty, so it is up to the
    // change methods to drop it.
    EXPECT_EQ(typeService_->getAllDictType(), Json::array());
    addType("后加", "late");
    EXPECT_EQ(typeService_->getAllDictType(), Json::array()) << "the empty list was cached";

    // The late type was inserted with raw SQL, which drops nothing. Removing the tag by hand makes
    // the next call read the table.
    cache_->removeByTag(cache::kSysDictTag);
    addType("停用", "off", 0);
    const Json list = typeService_->getAllDictType();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["dictType"], "late");
    EXPECT_TRUE(list[0].contains("createBy") && list[0].contains("deletedAt")) << "every column";
}

TEST_F(DictServiceTest, ReadsAndEditsOfUnknownIds) {
    EXPECT_FALSE(types_->get(77));
    EXPECT_FALSE(entries_->get(77));

    const int64_t code = addEntry("t", "1", "一");
    const auto entry = *entries_->get(code);
    EXPECT_EQ(entry.dictLabel, "一");
    EXPECT_EQ(entry.status, 1);

    // No row has this code. The edit reports no error and does not insert one either, so the table
    // keeps its single entry with the old label.
    entries_->edit(entryEdit(code + 1, entryForm("改", "9", "t", 0)), 2);
    EXPECT_EQ(text("SELECT CONCAT(COUNT(*), ':', MIN(dict_label)) FROM sys_dict_data"), "1:一");

    // Gives each editable column a new value, so that a column missing from the update would show
    // below. No type "t2" exists, and the edit does not ask for one.
    entries_->edit(entryEdit(code, entryForm("改", "9", "t2", 4, "css", "list", 1, 0, "备")), 2);
    const auto edited = *entries_->get(code);
    EXPECT_EQ(store::toJson(edited)["dictLabel"], "改");
    EXPECT_EQ(edited.dictType, "t2");
    EXPECT_EQ(edited.dictSort, 4);
    EXPECT_EQ(edited.cssClass + "/" + edited.listClass + "/" + edited.remark, "css/list/备");
    EXPECT_EQ(edited.isDefault, 1);
    EXPECT_EQ(edited.status, 0);
    EXPECT_EQ(edited.updatedBy, 2u);
    // The entry was inserted without a creator, and the edit by user 2 does not fill it in.
    EXPECT_EQ(edited.createdBy, 0u);
}

TEST_F(DictServiceTest, EntryAddReturnsItsCodeAndDeleteIsSoft) {
    const auto code =
        static_cast<int64_t>(entries_->add(entryForm("标签", "v", "t", 3, "c", "l", 1, 1, "r"), 6));
    const auto entry = *entries_->get(code);
    EXPECT_EQ(entry.dictValue, "v");
    EXPECT_EQ(entry.createdBy, 6u);
    EXPECT_TRUE(entry.createdAt.has_value());

    entries_->remove({code});
    EXPECT_FALSE(entries_->get(code));
    // The service no longer returns the entry, so only SQL can show that its row is still there
    // with a deletion time.
    EXPECT_EQ(text("SELECT deleted_at IS NOT NULL FROM sys_dict_data WHERE dict_code = ?", {code}), "1");
}

// In Redis mode the cache hands back JSON text, which the lookup decodes. Only this test uses the
// dictionary tag on the shared test Redis, and it keeps to a database index of its own.
TEST_F(DictServiceTest, LookupThroughRedisDecodesTheStoredText) {
    auto settings = test::testRedisSettings();
    // A missing server fails the test instead of skipping it, so a run without Redis cannot pass
    // unnoticed.
    if (!settings)
        FAIL() << "no test Redis server: set VELMO_TEST_REDIS_HOST and VELMO_TEST_REDIS_PORT (scripts/test "
                  "does)";
    settings->db = 11;
    // Declared before the cache that is given its address, so it is destroyed after it.
    cache::RedisPool pool(*settings);
    auto redisCache = cache::makeTaggedCache(frame::Config::fromString("[redis]\nopen = true\n"), &pool);
    DictDataService redisData(*redisCache);
    DictTypeService redisTypes(*redisCache);
    // Redis keeps its data between runs. A random type name makes sure that an entry left by
    // another run is not read as this one's.
    const std::string type = "redis_" + crypto::randomSalt(8);
    addType("远程", type);
    addEntry(type, "k", "标签", 0, 1);

    const Json first = Json::parse(*redisData.dictText(GetDictReq{type, ""}).text);
    // Reads the entry past the cache, under the plain dictionary key, to see the text that was
    // actually stored.
    auto stored = pool.command({"GET", dictKey(type)});
    ASSERT_FALSE(stored.isNil());
    EXPECT_EQ(Json::parse(stored.text()), first);

    exec("UPDATE sys_dict_data SET dict_label = 'changed'");
    // The table now says "changed", so the old label proves a hit. "K" still matches the key "k",
    // which means that the default is also marked on text decoded from Redis.
    EXPECT_EQ(Json::parse(*redisData.dictText(GetDictReq{type, "K"}).text)["values"][0],
              Json({{"key", "k"}, {"value", "标签"}, {"isDefault", 1}, {"remark", ""}}))
        << "served from Redis";
    EXPECT_EQ(redisData.getDictWithDataByType(GetDictReq{type, "other"}).values.at(0).value, "标签");
    EXPECT_EQ(redisTypes.getAllDictType().size(), 1u);
    EXPECT_EQ(redisTypes.getAllDictType()[0]["dictType"], type);

    redisData.table().add(entryForm("二", "k2", type, 1), 1);
    EXPECT_TRUE(pool.command({"GET", dictKey(type)}).isNil());
    // The add dropped the entry, so this lookup reads the tables and finally sees the label set by
    // raw SQL. The added entry has sort 1 and comes second.
    EXPECT_EQ(Json::parse(*redisData.dictText(GetDictReq{type, ""}).text)["values"][0]["value"], "changed");
    // The lookup above and the type list have filled Redis again. Unlike the in-memory store, it
    // outlives the test, so the tag is cleared by hand.
    redisCache->removeByTag(cache::kSysDictTag);
}

}  // namespace
}  // namespace velmo::settings
