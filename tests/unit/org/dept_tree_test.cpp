// The department walks over plain lists: the descendants in pre-order, the tree with its null leaves,
// and both ending on parent chains that loop.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "org/dept_service.hpp"

namespace velmo::org {
namespace {

/// Departments from (id, parent) pairs, in that order.
std::vector<SysDept> depts(std::initializer_list<std::pair<int64_t, int64_t>> links) {
    std::vector<SysDept> out;
    for (auto [id, parent] : links) {
        SysDept d;
        d.deptId = id;
        d.parentId = parent;
        d.deptName = "d" + std::to_string(id);
        d.status = "1";
        out.push_back(d);
    }
    return out;
}

std::vector<int64_t> ids(const std::vector<SysDept>& list) {
    std::vector<int64_t> out;
    for (const auto& d : list) out.push_back(d.deptId);
    return out;
}

/// The tree as nested text: "1(2(4),3)" for 1 with children 2 and 3, 2 with child 4.
std::string shape(const std::vector<SysDeptTreeRes>& nodes) {
    std::string out;
    for (const auto& n : nodes) {
        if (!out.empty()) out += ",";
        out += std::to_string(n.dept.deptId);
        if (!n.children.empty()) out += "(" + shape(n.children) + ")";
    }
    return out;
}

// Children listed before and after their parents, to see that list order, not id order, decides.
const auto kTree = depts({{4, 2}, {1, 0}, {3, 1}, {2, 1}, {5, 4}, {6, 0}, {7, 99}, {8, 7}});

TEST(DeptWalk, DescendantsInPreOrderAndListOrder) {
    EXPECT_EQ(ids(DeptService::findSonByParentId(kTree, 1)), (std::vector<int64_t>{3, 2, 4, 5}));
    EXPECT_EQ(ids(DeptService::findSonByParentId(kTree, 0)), (std::vector<int64_t>{1, 3, 2, 4, 5, 6}));
    EXPECT_EQ(ids(DeptService::findSonByParentId(kTree, 7)), (std::vector<int64_t>{8}));
    EXPECT_TRUE(DeptService::findSonByParentId(kTree, 5).empty()) << "a leaf";
    EXPECT_TRUE(DeptService::findSonByParentId(kTree, 1234).empty()) << "an unknown id";
    EXPECT_TRUE(DeptService::findSonByParentId({}, 0).empty());
}

TEST(DeptWalk, TreeFromRootLeavesOutDepartmentsWithoutParentInTheList) {
    const auto tree = DeptService::getDeptListTree(0, kTree);
    EXPECT_EQ(shape(tree), "1(3,2(4(5))),6") << "7 names a missing parent: it and 8 are left out";
    EXPECT_EQ(shape(DeptService::getDeptListTree(2, kTree)), "4(5)");
    EXPECT_TRUE(DeptService::getDeptListTree(0, {}).empty());
}

TEST(DeptWalk, TreeJsonCarriesEveryKeyThenChildrenNullForLeaves) {
    const Json tree = toJson(DeptService::getDeptListTree(2, kTree));
    ASSERT_EQ(tree.size(), 1u);
    const Json& node = tree[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : node.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"deptId", "parentId", "ancestors", "deptName", "orderNum",
                                              "leader", "phone", "email", "status", "createdBy", "updatedBy",
                                              "createdAt", "updatedAt", "deletedAt", "children"}));
    EXPECT_EQ(node["deptId"], 4);
    ASSERT_TRUE(node["children"].is_array());
    EXPECT_EQ(node["children"][0]["deptId"], 5);
    EXPECT_TRUE(node["children"][0]["children"].is_null()) << "a leaf has null, never []";
    EXPECT_EQ(toJson(std::vector<SysDeptTreeRes>{}), Json::array());
}

// Rows written straight into the table may loop; every walk must still end, visiting each department
// once.
TEST(DeptWalk, LoopingParentChainsEnd) {
    // 1 -> 2 -> 3 -> 1 is a loop; 4 hangs below 3; 5 is its own parent; 0 is a department with id 0
    // below itself, which the walk from the root 0 meets.
    const auto looped = depts({{1, 3}, {2, 1}, {3, 2}, {4, 3}, {5, 5}, {0, 0}, {6, 0}});
    EXPECT_EQ(ids(DeptService::findSonByParentId(looped, 1)), (std::vector<int64_t>{2, 3, 4}))
        << "the walk stops where the loop returns to its start";
    EXPECT_EQ(ids(DeptService::findSonByParentId(looped, 3)), (std::vector<int64_t>{1, 2, 4}));
    EXPECT_TRUE(DeptService::findSonByParentId(looped, 5).empty());
    EXPECT_EQ(ids(DeptService::findSonByParentId(looped, 0)), (std::vector<int64_t>{6}));

    EXPECT_EQ(shape(DeptService::getDeptListTree(0, looped)), "6") << "a loop is never reached from a root";
    EXPECT_EQ(shape(DeptService::getDeptListTree(1, looped)), "2(3(4))");
    EXPECT_EQ(shape(DeptService::getDeptListTree(5, looped)), "");
}

TEST(DeptWalk, LongChainEnds) {
    // A chain of 20000 departments, each below the previous one, closed into a loop at the end.
    std::vector<SysDept> chain;
    constexpr int64_t kLength = 20000;
    for (int64_t id = 1; id <= kLength; ++id) {
        SysDept d;
        d.deptId = id;
        d.parentId = id == 1 ? kLength : id - 1;
        chain.push_back(d);
    }
    EXPECT_EQ(DeptService::findSonByParentId(chain, 1).size(), static_cast<size_t>(kLength - 1));
}

}  // namespace
}  // namespace velmo::org
