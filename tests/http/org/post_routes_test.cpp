// The post pages through the server: the list reply {"total", "list", "page"} with its filters and
// paging, one post, the form messages in field order, the signed-in user as author, and delete.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app_fixture.hpp"

namespace velmo::org {
namespace {

using test::urlEncode;

constexpr const char* kAuth = "/system/auth/";

// Each test begins with an empty post table and an administrator's token. Requests go through get
// and send, and whole replies are compared with what ok and fail build, so a change in code, data
// or msg alone fails a test.
class PostRoutesTest : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A fatal assertion in the base leaves only the base's SetUp, so this one checks before
        // using a database that may not be there.
        if (HasFatalFailure()) return;
        // Without the posts already in the table, the totals below are exact numbers that depend
        // on the test's own rows alone.
        exec("DELETE FROM sys_post");
        startApp();
        admin_ = signIn();
    }

    Json get(std::string_view op, const std::string& query = "") {
        return call("GET", kAuth + std::string(op) + query, admin_);
    }
    // An empty token stands for the administrator, so a test names a token only when someone else
    // is to be the author.
    Json send(std::string_view method, std::string_view op, const Json& body, const std::string& token = "") {
        return call(method, kAuth + std::string(op), token.empty() ? admin_ : token, body);
    }
    static Json form(const std::string& code, const std::string& name, int64_t sort,
                     const std::string& status = "1") {
        // The status is a string while the sort is a number. The remark is always sent, as an
        // empty string, so an edit built from this form overwrites a stored remark.
        return {
            {"postCode", code}, {"postName", name}, {"postSort", sort}, {"status", status}, {"remark", ""}};
    }
    int64_t idOf(const std::string& code) {
        // This reads the table directly and does not look at deleted_at, so a deleted post is
        // still found. The result is 0 when no row has the code.
        auto r = rows("SELECT post_id FROM sys_post WHERE post_code = ?", {code});
        return r.empty() ? 0 : r[0].getI64("post_id").value_or(0);
    }
    static Json ok(Json payload = nullptr) {
        return {{"code", 0}, {"data", std::move(payload)}, {"msg", "success"}};
    }
    static Json fail(const std::string& msg) { return {{"code", -1}, {"data", nullptr}, {"msg", msg}}; }
    static std::vector<std::string> codesOf(const Json& list) {
        std::vector<std::string> out;
        // An empty page carries null in place of a list, which gives no codes here.
        if (list.is_array()) {
            for (const auto& p : list) out.push_back(p["postCode"].get<std::string>());
        }
        return out;
    }

    std::string admin_;
};

TEST_F(PostRoutesTest, ListReplyShapeFiltersAndPaging) {
    // Twelve posts; sort numbers run against the insertion order, and two share one.
    for (int i = 1; i <= 12; ++i) {
        // The sort is 20 - i, so p1 gets 19 and p12 gets 8, and the list must come out in reverse
        // of insertion. Every third post (p3, p6, p9, p12) gets status 0 for the filter cases.
        ASSERT_EQ(
            send("POST", "postAdd",
                 form("p" + std::to_string(i), "岗位" + std::to_string(i), 20 - i, i % 3 == 0 ? "0" : "1")),
            ok("添加成功"));
    }
    // Sort 15 is also that of p5 (20 - 5). This post was inserted later and has the higher id, so
    // it must follow p5.
    ASSERT_EQ(send("POST", "postAdd", form("p_dup", "重复排序", 15)), ok("添加成功"));

    const Json first = get("postList");
    ASSERT_EQ(first["code"], 0) << first.dump();
    std::vector<std::string> keys;
    for (const auto& [key, value] : first["data"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"total", "list", "page"}));
    EXPECT_EQ(first["data"]["total"], 13);
    EXPECT_EQ(first["data"]["page"], 1);
    // Without paging parameters the reply holds ten of the 13 posts. Those with sorts 17 to 19
    // (p3, p2, p1) are left for the next page.
    EXPECT_EQ(codesOf(first["data"]["list"]),
              (std::vector<std::string>{"p12", "p11", "p10", "p9", "p8", "p7", "p6", "p5", "p_dup", "p4"}))
        << "post_sort, then post_id";
    std::vector<std::string> rowKeys;
    for (const auto& [key, value] : first["data"]["list"][0].items()) rowKeys.push_back(key);
    EXPECT_EQ(rowKeys,
              (std::vector<std::string>{"postId", "postCode", "postName", "postSort", "status", "remark",
                                        "createdBy", "updatedBy", "createdAt", "updatedAt", "deletedAt"}));

    struct Case {
        std::string query;
        int64_t total;
        int64_t page;
        std::vector<std::string> codes;
    };
    // Page 2 of size 5 holds rows 6 to 10 of the order above. The code and name filters match
    // parts of the text, so "p1" also finds p10 to p12, and adding status=1 drops p12. An
    // underscore is a wildcard in SQL LIKE and would match all 13 posts if it were not taken
    // literally.
    const std::vector<Case> cases = {
        {"?pageNum=2&pageSize=5", 13, 2, {"p7", "p6", "p5", "p_dup", "p4"}},
        {"?postCode=p1", 4, 1, {"p12", "p11", "p10", "p1"}},
        {"?postName=" + urlEncode("岗位1"), 4, 1, {"p12", "p11", "p10", "p1"}},
        {"?status=0", 4, 1, {"p12", "p9", "p6", "p3"}},
        {"?postCode=p1&status=1", 3, 1, {"p11", "p10", "p1"}},
        {"?postCode=_", 1, 1, {"p_dup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Json reply = get("postList", c.query);
        ASSERT_EQ(reply["code"], 0) << reply.dump();
        EXPECT_EQ(reply["data"]["total"], c.total);
        EXPECT_EQ(reply["data"]["page"], c.page);
        EXPECT_EQ(codesOf(reply["data"]["list"]), c.codes);
    }
    // An empty page has a null list.
    EXPECT_EQ(get("postList", "?postCode=zzz"), ok({{"total", 0}, {"list", nullptr}, {"page", 1}}));
    // A page past the end still reports the full total and repeats the requested page number.
    EXPECT_EQ(get("postList", "?pageNum=9"), ok({{"total", 13}, {"list", nullptr}, {"page", 9}}));
}

TEST_F(PostRoutesTest, FormMessagesInFieldOrder) {
    struct Case {
        const char* what;
        Json add;
        const char* message;
    };
    // Each form breaks one rule and is otherwise complete, so the message can be tied to that
    // rule. An empty name must count as a missing one.
    Json noCode = form("c", "n", 1);
    noCode.erase("postCode");
    Json emptyName = form("c", "", 1);
    Json noSort = form("c", "n", 1);
    noSort.erase("postSort");
    Json noStatus = form("c", "n", 1);
    noStatus.erase("status");
    const std::vector<Case> cases = {
        {"no code", noCode, "岗位编码不能为空"},         {"empty name", emptyName, "岗位名称不能为空"},
        {"no sort", noSort, "岗位排序不能为空"},         {"no status", noStatus, "状态不能为空"},
        {"nothing", Json::object(), "岗位编码不能为空"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(send("POST", "postAdd", c.add), fail(c.message));
        Json edit = c.add;
        // An edit checks the id before the other fields. With an id present it must give the same
        // message as the add, and the form is refused before it matters whether post 1 exists.
        edit["postId"] = 1;
        EXPECT_EQ(send("PUT", "postEdit", edit), fail(c.message));
    }
    // The id comes first in an edit.
    EXPECT_EQ(send("PUT", "postEdit", noCode), fail("id必须"));
    EXPECT_EQ(send("PUT", "postEdit", form("c", "n", 1)), fail("id必须"));
    // A sort of 0 and an empty remark are values like any other.
    EXPECT_EQ(send("POST", "postAdd", form("zero", "零", 0)), ok("添加成功"));
    EXPECT_EQ(rows("SELECT * FROM sys_post").size(), 1u) << "only the valid form was stored";
}

TEST_F(PostRoutesTest, GetAddEditAndDelete) {
    // A second user adds the post and the administrator edits it later, so that createdBy and
    // updatedBy hold different ids and cannot be mixed up.
    const uint64_t editor = addRoleOneUser("post_editor", "Post-Editor-2024");
    const std::string token = signIn("post_editor", "Post-Editor-2024");
    Json add = form("cto", "技术总监", 3);
    add["remark"] = "备注";
    add["createdBy"] = 99;  // never taken from the request
    EXPECT_EQ(send("POST", "postAdd", add, token), ok("添加成功"));
    const int64_t id = idOf("cto");
    ASSERT_NE(id, 0);

    Json one = get("postGet", "?id=" + std::to_string(id));
    ASSERT_EQ(one["code"], 0) << one.dump();
    EXPECT_EQ(one["data"]["postName"], "技术总监");
    EXPECT_EQ(one["data"]["remark"], "备注");
    EXPECT_EQ(one["data"]["createdBy"], editor);
    // A post that has not been edited has 0 here, not the id of its author.
    EXPECT_EQ(one["data"]["updatedBy"], 0);
    EXPECT_TRUE(one["data"]["createdAt"].is_string());
    EXPECT_TRUE(one["data"]["deletedAt"].is_null());
    // An unknown id is a success with null data, whereas a missing id and an id of 0 are both
    // refused.
    EXPECT_EQ(get("postGet", "?id=4040"), ok());
    EXPECT_EQ(get("postGet"), fail("id必须"));
    EXPECT_EQ(get("postGet", "?id=0"), fail("id必须"));

    // The form differs from the stored post in name, sort and status, and its empty remark
    // replaces the one stored above. The code stays the same, so a post may keep its own code in
    // an edit.
    Json edit = form("cto", "首席技术官", 4, "0");
    edit["postId"] = id;
    edit["updatedBy"] = 99;
    EXPECT_EQ(send("PUT", "postEdit", edit), ok("修改成功"));
    one = get("postGet", "?id=" + std::to_string(id));
    EXPECT_EQ(one["data"]["postName"], "首席技术官");
    EXPECT_EQ(one["data"]["status"], "0");
    EXPECT_EQ(one["data"]["remark"], "");
    EXPECT_EQ(one["data"]["createdBy"], editor);
    // The edit was sent with the administrator's token, so the value is 1 and not the 99 in the
    // body.
    EXPECT_EQ(one["data"]["updatedBy"], 1);
    edit["postId"] = 4040;
    EXPECT_EQ(send("PUT", "postEdit", edit), ok("修改成功")) << "an id of no post changes nothing";

    ASSERT_EQ(send("POST", "postAdd", form("cfo", "财务总监", 5)), ok("添加成功"));
    EXPECT_EQ(send("DELETE", "postDelete", Json::object()), fail("删除失败"));
    EXPECT_EQ(send("DELETE", "postDelete", {{"ids", Json::array()}}), fail("删除失败"));
    // An id that belongs to no post does not spoil the request; the existing one is still deleted.
    EXPECT_EQ(send("DELETE", "postDelete", {{"ids", {id, 4040}}}), ok("删除信息成功"));
    // A deleted post reads exactly like one that never existed, although its row is still in the
    // table.
    EXPECT_EQ(get("postGet", "?id=" + std::to_string(id)), ok());
    EXPECT_EQ(codesOf(get("postList")["data"]["list"]), (std::vector<std::string>{"cfo"}));
    EXPECT_EQ(rows("SELECT * FROM sys_post WHERE deleted_at IS NOT NULL").size(), 1u)
        << "marked, not removed";
}

}  // namespace
}  // namespace velmo::org
