// Request records of the dictionary pages (rules, order of the checks, messages) and the JSON form of a
// dictionary reply, which is also what the cache keeps.

#include <gtest/gtest.h>

#include <string>

#include "frame/api_error.hpp"
#include "frame/params.hpp"
#include "frame/record.hpp"
#include "settings/dict_data_service.hpp"
#include "settings/dict_type_service.hpp"

namespace velmo::settings {
namespace {

// Runs dictionary request bodies through their record types and compares the message each refused
// one gives. A test starts from a body that passes, changes one or two members with `with`, and
// hands it to `firstFailure`, which goes through `paramsOf` and `frame::bindParams` and turns a
// thrown `ApiError` into its text. Changing so little ties the expected message to the changed
// member, so the starting bodies must stay valid. The last test leaves binding aside and takes a
// `DictRes` to JSON and back.
frame::Params paramsOf(const Json& body) {
    frame::Params params;
    for (const auto& [name, value] : body.items()) params.set(name, value);
    return params;
}

/// The message of the first failing rule when T is read from `body`, "" when it is accepted.
template <class T>
std::string firstFailure(const Json& body) {
    try {
        // The bound record is thrown away, since only whether binding throws matters here.
        // Exceptions other than `ApiError` are not caught and fail the test instead of passing as
        // a message.
        frame::bindParams<T>(paramsOf(body));
        return "";
    } catch (const frame::ApiError& e) {
        return e.what();
    }
}

// Must satisfy each rule of `DictTypes::AddReq`, because the cases below are built from it. The
// empty remark also shows that this member may be blank.
Json typeBody() { return {{"dictName", "性别"}, {"dictType", "sys_sex"}, {"status", 1}, {"remark", ""}}; }

Json entryBody() {
    return {{"dictLabel", "男"}, {"dictValue", "1"}, {"dictType", "sys_sex"},
            {"dictSort", 2},     {"isDefault", 0},   {"status", 1}};
}

/// `base` with `name` set to `value`, or removed when `value` is null.
Json with(Json base, const std::string& name, const Json& value) {
    // Null is the marker for removal, so this helper cannot produce a member that holds JSON null.
    // `base` is a copy, which lets one body serve many cases.
    if (value.is_null()) {
        base.erase(name);
    } else {
        base[name] = value;
    }
    return base;
}

struct Case {
    const char* what;
    Json body;
    const char* failure;  // "" when accepted
};

TEST(DictRecords, TypeAddAndEditRules) {
    // Status may come as a number or as text: 1 and "0" both pass. A missing status has its own
    // message, while 2 and "yes" share the one about 0 or 1.
    const Case addCases[] = {
        {"complete", typeBody(), ""},
        {"status 0", with(typeBody(), "status", "0"), ""},
        {"no name", with(typeBody(), "dictName", nullptr), "字典名称不能为空"},
        {"empty key", with(typeBody(), "dictType", ""), "字典类型不能为空"},
        {"no status", with(typeBody(), "status", nullptr), "状态不能为空"},
        {"status 2", with(typeBody(), "status", 2), "状态只能为0或1"},
        {"status text", with(typeBody(), "status", "yes"), "状态只能为0或1"},
        {"first failing member wins", with(with(typeBody(), "dictName", ""), "status", 5),
         "字典名称不能为空"},
    };
    // `firstFailure` returns a `std::string`, so this compares the text and not the pointers;
    // `what` only labels the failing case.
    for (const auto& c : addCases) EXPECT_EQ(firstFailure<DictTypes::AddReq>(c.body), c.failure) << c.what;

    const Json edit = with(typeBody(), "dictId", 4);
    const Case editCases[] = {
        {"complete", edit, ""},
        {"no id", with(edit, "dictId", nullptr), "主键ID不能为空"},
        {"id 0", with(edit, "dictId", 0), "主键ID必须为大于0的值"},
        // The type's own fields come before its id.
        {"bad status and no id", with(with(edit, "dictId", nullptr), "status", 3), "状态只能为0或1"},
    };
    for (const auto& c : editCases) EXPECT_EQ(firstFailure<DictTypes::EditReq>(c.body), c.failure) << c.what;
}

TEST(DictRecords, EntryAddAndEditRules) {
    // The sort may be left out, but when present it must be an integer, so "1.5" is refused. The
    // default flag and the status are both required.
    const Case addCases[] = {
        {"complete", entryBody(), ""},
        {"no sort", with(entryBody(), "dictSort", nullptr), ""},
        {"no label", with(entryBody(), "dictLabel", ""), "字典标签不能为空"},
        {"no value", with(entryBody(), "dictValue", nullptr), "字典键值不能为空"},
        {"no type", with(entryBody(), "dictType", nullptr), "字典类型不能为空"},
        {"sort not an integer", with(entryBody(), "dictSort", "1.5"), "排序只能为整数"},
        {"no default flag", with(entryBody(), "isDefault", nullptr), "系统默认不能为空"},
        {"default flag 2", with(entryBody(), "isDefault", "2"), "默认值只能为0或1"},
        {"no status", with(entryBody(), "status", nullptr), "状态不能为空"},
        {"status -1", with(entryBody(), "status", -1), "状态只能为0或1"},
        // The label, value and type come before the sort, whatever the column order.
        {"bad sort and no label", with(with(entryBody(), "dictSort", "x"), "dictLabel", nullptr),
         "字典标签不能为空"},
    };
    for (const auto& c : addCases) EXPECT_EQ(firstFailure<DictEntries::AddReq>(c.body), c.failure) << c.what;

    const Json edit = with(entryBody(), "dictCode", 9);
    // A code of 0 is worded differently here from an id of 0 in the type record, so the two texts
    // are not interchangeable.
    const Case editCases[] = {
        {"complete", edit, ""},
        {"no code", with(edit, "dictCode", nullptr), "主键ID不能为空"},
        {"code 0", with(edit, "dictCode", 0), "主键ID不能小于1"},
        // The code comes before the entry's fields.
        {"no code and no label", with(with(edit, "dictCode", nullptr), "dictLabel", nullptr),
         "主键ID不能为空"},
        {"no label", with(edit, "dictLabel", nullptr), "字典标签不能为空"},
    };
    for (const auto& c : editCases)
        EXPECT_EQ(firstFailure<DictEntries::EditReq>(c.body), c.failure) << c.what;

    EXPECT_EQ(firstFailure<GetDictReq>(Json::object()), "字典类型不能为空");
    EXPECT_EQ(firstFailure<GetDictReq>({{"dictType", "sys_sex"}}), "");
}

TEST(DictRecords, SignedInUserIsNeverReadFromParameters) {
    EXPECT_EQ(frame::bindParams<DictTypes::AddReq>(paramsOf(with(typeBody(), "createBy", 77))).createdBy, 0u);

    // The unknown member does not make binding fail. Checking `dictCode` and `dictSort` as well
    // proves that the body was read, so the 0 in `updatedBy` does not come from an empty record.
    const auto req = frame::bindParams<DictEntries::EditReq>(
        paramsOf(with(with(entryBody(), "dictCode", 3), "updateBy", 77)));
    EXPECT_EQ(req.updatedBy, 0u);
    EXPECT_EQ(req.dictCode, 3);
    EXPECT_EQ(req.dictSort, 2);
}

TEST(DictReply, JsonFormAndBack) {
    DictRes empty;
    EXPECT_EQ(empty.toJson(), Json::parse(R"({"info":null,"values":null})"));

    DictRes dict;
    dict.info = Json{{"name", "性别"}, {"remark", "r"}};
    dict.values = {{"1", "男", 1, ""}, {"2", "女", 0, "x"}};
    const Json json = dict.toJson();
    // Comparing the dumped text makes member order count: "key" stands before "isDefault", which
    // is not alphabetical, so the JSON type has to keep insertion order.
    EXPECT_EQ(
        json.dump(),
        R"({"info":{"name":"性别","remark":"r"},"values":[{"key":"1","value":"男","isDefault":1,"remark":""},)"
        R"({"key":"2","value":"女","isDefault":0,"remark":"x"}]})");

    auto back = DictRes::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), json);
    ASSERT_TRUE(DictRes::fromJson(empty.toJson()));
    EXPECT_FALSE(DictRes::fromJson(empty.toJson())->info);

    // Each text is valid JSON of the wrong shape, down to a list item that is a number. `fromJson`
    // must answer with an empty result, as an exception would fail the test.
    for (const char* bad : {R"([])", R"("text")", R"({"info":3})", R"({"values":{}})", R"({"values":[1]})"}) {
        EXPECT_FALSE(DictRes::fromJson(Json::parse(bad))) << bad;
    }
}

}  // namespace
}  // namespace velmo::settings
