// The post service against a real database: filters and paging of the list, one post, add and edit
// with their authors, delete, and the fixed messages of database failures.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "frame/api_error.hpp"
#include "frame/params.hpp"
#include "frame/record.hpp"
#include "org/post.hpp"
#include "support/api_failure.hpp"
#include "support/test_db.hpp"

namespace velmo::org {
namespace {

using velmo::test::failureOf;

// Runs the post service over a small seeded sys_post table and checks both what it returns and
// what it stored. List requests are bound from named parameters, while add and edit requests are
// filled directly and the acting user's id is passed as a separate argument. The expected lists
// follow from the seeded codes, names and sort numbers, so changing a seed row means recalculating
// them. Expected failures go through failureOf, which turns the thrown message into text.
class PostServiceTest : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        // Sort numbers out of id order, and two posts sharing one, to see both ordering keys.
        for (auto [id, code, name, sort, status] :
             std::vector<std::tuple<int, const char*, const char*, int, const char*>>{
                 {1, "ceo", "董事长", 3, "1"},
                 {2, "se", "项目经理", 1, "1"},
                 {3, "hr", "人力资源", 2, "0"},
                 {4, "staff", "普通员工", 1, "1"},
                 {5, "se_lead", "技术经理", 5, "1"}}) {
            exec(
                "INSERT INTO sys_post (post_id, post_code, post_name, post_sort, status) VALUES (?, ?, ?, ?, "
                "?)",
                {id, std::string(code), std::string(name), sort, std::string(status)});
        }
        // Sort number 0 would put this post first in the full list, and its code matches both the
        // "se" and the "_" search, so a query that forgot deleted_at would break several cases.
        exec(
            "INSERT INTO sys_post (post_id, post_code, post_name, post_sort, status, deleted_at) "
            "VALUES (9, 'se_old', '旧岗位', 0, '1', NOW())");
    }

    // Keeps the order of the page, since the ordering is part of what the list test checks.
    static std::vector<int64_t> ids(const store::Page<SysPost>& page) {
        std::vector<int64_t> out;
        for (const auto& p : page.rows) out.push_back(p.postId);
        return out;
    }
    /// The list parameters as a client sends them.
    static Posts::ListReq search(std::string code, std::string name, std::string status, int64_t pageNum = 0,
                                 int64_t pageSize = 0) {
        frame::Params params;
        params.set("postCode", std::move(code));
        params.set("postName", std::move(name));
        params.set("status", std::move(status));
        params.set("pageNum", pageNum);
        params.set("pageSize", pageSize);
        // Values are found by key, so the names set above must be those that ListReq binds.
        return frame::bindParams<Posts::ListReq>(params);
    }
    static Posts::AddReq form(std::string code, std::string name, int64_t sort, std::string status,
                              std::string remark) {
        Posts::AddReq req;
        req.postCode = std::move(code);
        req.postName = std::move(name);
        req.postSort = sort;
        req.status = std::move(status);
        req.remark = std::move(remark);
        return req;
    }

    const Posts::Service& service_ = Posts::service();
};

TEST_F(PostServiceTest, ListFiltersCountsAndOrdersBySortThenId) {
    struct Case {
        const char* what;
        Posts::ListReq params;
        int64_t total;
        int64_t page;
        std::vector<int64_t> ids;
    };
    // By sort number, then id, the live posts run 2 and 4 (both 1), 3 (2), 1 (3), 5 (5). Page 2 of
    // size 2 skips 2 and 4 and gives 3 and 1. Page number and size 0 give page 1 with all five
    // rows.
    const Case cases[] = {
        {"all", search("", "", ""), 5, 1, {2, 4, 3, 1, 5}},
        {"code contains", search("se", "", ""), 2, 1, {2, 5}},
        {"name contains", search("", "经理", ""), 2, 1, {2, 5}},
        {"status exact", search("", "", "0"), 1, 1, {3}},
        {"all three", search("se", "经理", "1"), 2, 1, {2, 5}},
        {"pattern characters are literal", search("_", "", ""), 1, 1, {5}},
        {"no match", search("无", "", ""), 0, 1, {}},
        {"second page", search("", "", "", 2, 2), 5, 2, {3, 1}},
        {"beyond the last page", search("", "", "", 9, 2), 5, 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto page = service_.list(c.params);
        // The total counts every match, not the rows of the page: it stays 5 even for page 9,
        // which is empty and keeps the requested number.
        EXPECT_EQ(page.total, c.total);
        EXPECT_EQ(page.currentPage, c.page);
        EXPECT_EQ(ids(page), c.ids);
    }
}

TEST_F(PostServiceTest, AddAndEditWriteTheFormWithTheirAuthors) {
    service_.add(form("cto", "技术总监", 7, "1", "备注"), 11);
    const auto added = rows("SELECT * FROM sys_post WHERE post_code = 'cto'");
    ASSERT_EQ(added.size(), 1u);
    // The insert chose this id, so it is read back for the edit below.
    const int64_t id = *added[0].getI64("post_id");
    EXPECT_EQ(added[0].getText("post_name"), "技术总监");
    EXPECT_EQ(added[0].getI64("post_sort"), 7);
    EXPECT_EQ(added[0].getText("remark"), "备注");
    // The creator comes from the second argument of add, not from the form.
    EXPECT_EQ(added[0].getU64("created_by"), 11u);
    EXPECT_TRUE(added[0].getText("created_at"));

    Posts::EditReq edit;
    // Assigns the whole SysPost part of the request, including postId and createdBy, so those two
    // must be set after this line.
    static_cast<SysPost&>(edit) = form("cto2", "首席技术官", 8, "0", "");
    edit.postId = id;
    edit.createdBy = 99;  // not a column the form sets
    service_.edit(edit, 12);
    auto one = service_.get(id);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->postCode, "cto2");
    EXPECT_EQ(one->postName, "首席技术官");
    EXPECT_EQ(one->postSort, 8);
    EXPECT_EQ(one->status, "0");
    EXPECT_EQ(one->remark, "");
    EXPECT_EQ(one->createdBy, 11u) << "the creator stays";
    EXPECT_EQ(one->updatedBy, 12u);

    // An id of no post changes nothing and succeeds.
    edit.postId = 999;
    // The request still carries valid form values; only the id matches no row, and the edit must
    // not insert one.
    EXPECT_EQ(failureOf([&] { service_.edit(edit, 12); }), "");
    EXPECT_EQ(rows("SELECT * FROM sys_post WHERE post_id = 999").size(), 0u);
}

TEST_F(PostServiceTest, DeleteMarksTheExistingPostsOfTheList) {
    exec("INSERT INTO sys_user_post (user_id, post_id) VALUES (1, 2)");
    // The unknown 777 neither fails the call nor stops 2 and 3 from being deleted.
    service_.remove({2, 3, 777});
    EXPECT_FALSE(service_.get(2));
    EXPECT_FALSE(service_.get(3));
    EXPECT_TRUE(service_.get(1));
    EXPECT_EQ(rows("SELECT * FROM sys_post WHERE post_id IN (2, 3) AND deleted_at IS NOT NULL").size(), 2u);
    EXPECT_EQ(rows("SELECT * FROM sys_user_post WHERE post_id = 2").size(), 1u) << "user links stay";
    // Five live posts less the two deleted ones; the total leaves out marked rows.
    EXPECT_EQ(service_.list(search("", "", "")).total, 3);
}

TEST_F(PostServiceTest, OneSkipsDeletedAndUnknownPosts) {
    EXPECT_TRUE(service_.get(1));
    EXPECT_FALSE(service_.get(9));
    EXPECT_FALSE(service_.get(12345));
}

TEST_F(PostServiceTest, DatabaseFailuresGiveFixedMessages) {
    exec("DROP TABLE sys_post");
    // The message is about the row count, which shows that list counts the matches before it reads
    // the page.
    EXPECT_EQ(failureOf([&] { service_.list(search("", "", "")); }), "获取总行数失败");
    EXPECT_EQ(failureOf([&] { service_.get(1); }), "获取数据失败");
    // The empty form is not rejected beforehand, so the message seen is that of the failed insert.
    EXPECT_EQ(failureOf([&] { service_.add({}, 1); }), "添加失败");
    EXPECT_EQ(failureOf([&] { service_.edit({}, 1); }), "修改失败");
    EXPECT_EQ(failureOf([&] { service_.remove({1}); }), "删除失败");
}

}  // namespace
}  // namespace velmo::org
