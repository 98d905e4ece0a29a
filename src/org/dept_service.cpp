/*
 * Reads and changes departments and builds trees from flat lists of them. The walks group a list
 * by parent id once, then follow the groups downwards with a set of ids already met. Edit uses the
 * descendant walk to refuse a parent inside the department's own subtree, and delete uses it to
 * collect the rows to remove. Add, edit and delete drop the cache tag last, so a change that
 * throws leaves the cached entries in place.
 */
#include "org/dept_service.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "org/dept_dao.hpp"
#include "store/plain_table.hpp"
#include "store/service_error.hpp"
#include "store/tx.hpp"

namespace velmo::org {

namespace {

constexpr std::string_view kReadFailed = "获取数据失败";
constexpr std::string_view kAddFailed = "添加失败";
constexpr std::string_view kEditFailed = "编辑失败";
constexpr std::string_view kDeleteFailed = "删除失败";
constexpr std::string_view kParentLoop = "上级部门不能是自己或自己的下级部门";

/// The departments of a list grouped by parent id, each group in list order.
using ChildIndex = std::unordered_map<int64_t, std::vector<const SysDept*>>;

// The index holds pointers into `list`, so the list must outlive it and must not be resized or
// reordered meanwhile.
ChildIndex childIndex(const std::vector<SysDept>& list) {
    ChildIndex out;
    for (const SysDept& d : list) out[d.parentId].push_back(&d);
    return out;
}

// Returns a reference in both cases; the shared empty vector stands in for a department without
// children, so callers may keep the address.
const std::vector<const SysDept*>& childrenOf(const ChildIndex& index, int64_t parent) {
    static const std::vector<const SysDept*> kNone;
    auto it = index.find(parent);
    return it == index.end() ? kNone : it->second;
}

// Recurses once per tree level. `seen` is shared by the whole build, so a department that turns up
// again through a loop or a duplicate row is skipped together with its subtree.
std::vector<SysDeptTreeRes> subtree(int64_t parent, const ChildIndex& index,
                                    std::unordered_set<int64_t>& seen) {
    std::vector<SysDeptTreeRes> out;
    for (const SysDept* d : childrenOf(index, parent)) {
        if (!seen.insert(d->deptId).second) continue;
        SysDeptTreeRes node{*d, {}};
        node.children = subtree(d->deptId, index, seen);
        out.push_back(std::move(node));
    }
    return out;
}

}  // namespace

UserDept getDept(const frame::CtxUser& user) {
    const auto& dao = sysDeptDao();
    const auto& c = kSysDeptColumns;
    UserDept out;
    try {
        if (auto dept =
                dao.findOne(dao.query().fields({c.deptId, c.deptName}).whereEq(c.deptId, user.deptId))) {
            out.dept = std::move(*dept);
        }
    } catch (const std::exception& e) {
        VLOG_ERROR("department {} of user {} cannot be read: {}", user.deptId, user.id, e.what());
        out.error = e.what();
    }
    return out;
}

Json SysDeptTreeRes::schema() {
    // The children refer to the schema by its name, because expanding a type that contains itself
    // would not end.
    return frame::named(
        "SysDeptTreeRes",
        frame::withMembers(store::schemaOf<SysDept>(),
                           {{"children", frame::nullable(frame::arrayOf(frame::refTo("SysDeptTreeRes")))}}));
}

Json SysDeptTreeRes::toJson() const {
    Json out = store::toJson(dept);
    // The qualifier is needed: inside the class, the member toJson hides the function that takes a
    // list of nodes.
    out["children"] = children.empty() ? Json(nullptr) : org::toJson(children);
    return out;
}

Json toJson(const std::vector<SysDeptTreeRes>& nodes) {
    Json out = Json::array();
    for (const auto& node : nodes) out.push_back(node.toJson());
    return out;
}

std::vector<SysDept> DeptService::getList(const SysDeptSearchParams& params) const {
    const auto& c = kSysDeptColumns;
    store::Query q = sysDeptDao().query();
    if (!params.deptName.empty()) q = q.whereLike(c.deptName, store::likeContains(params.deptName));
    if (!params.status.empty()) q = q.whereEq(c.status, params.status);
    std::vector<SysDept> list = store::orFail(kReadFailed, [&] { return sysDeptDao().all(q); });
    // Taken out after the read, so its children stay in the list, but a tree built from the roots
    // no longer reaches them through it.
    if (params.excludeId != 0) {
        std::erase_if(list, [&](const SysDept& d) { return d.deptId == params.excludeId; });
    }
    return list;
}

// With 2 and 3 under 1, and 4 under 2, the walk from 1 gives 2, 4, 3. If 1 is itself stored under
// 4, it is skipped because `seen` starts with it.
std::vector<SysDept> DeptService::findSonByParentId(const std::vector<SysDept>& list, int64_t parent) {
    const ChildIndex index = childIndex(list);
    std::unordered_set<int64_t> seen{parent};
    std::vector<SysDept> out;
    // An explicit stack keeps the walk's depth off the call stack; each frame is a department whose
    // children are being walked, with the position of the next child.
    std::vector<std::pair<const std::vector<const SysDept*>*, size_t>> stack;
    stack.emplace_back(&childrenOf(index, parent), 0);
    while (!stack.empty()) {
        auto& [children, next] = stack.back();
        if (next == children->size()) {
            stack.pop_back();
            continue;
        }
        // The position must advance before the emplace_back below, which may move the stack's
        // storage and leave `children` and `next` dangling.
        const SysDept* d = (*children)[next++];
        if (!seen.insert(d->deptId).second) continue;
        out.push_back(*d);
        stack.emplace_back(&childrenOf(index, d->deptId), 0);
    }
    return out;
}

std::vector<SysDeptTreeRes> DeptService::getDeptListTree(int64_t parent, const std::vector<SysDept>& list) {
    std::unordered_set<int64_t> seen{parent};
    // The temporary index lives until the call returns, and the nodes hold copies of the
    // departments, so the result depends on neither the index nor `list`.
    return subtree(parent, childIndex(list), seen);
}

std::unordered_map<uint64_t, std::string> DeptService::namesOf(const std::vector<uint64_t>& ids) const {
    const auto& c = kSysDeptColumns;
    std::unordered_map<uint64_t, std::string> names;
    if (ids.empty()) return names;
    // A database error is thrown as it is: the operation log's writer tells by it whether its rows wait
    // in the spool for the database or are refused for their content.
    for (const auto& row : sysDeptDao().query().whereIn(c.deptId, ids).fields({c.deptId, c.deptName}).all()) {
        // An id without a row gets no entry, so callers must expect a missing key; a name that
        // reads as null becomes an empty text.
        names[row.getU64(c.deptId).value_or(0)] = row.getText(c.deptName).value_or("");
    }
    return names;
}

std::optional<SysDept> DeptService::getDeptById(int64_t id) const {
    return store::orFail(kReadFailed, [&] { return sysDeptDao().findOne(id); });
}

void DeptService::add(const SysDeptAddParams& params) const {
    store::orFail(kAddFailed, [&] {
        sysDeptDao().query().insert(
            store::inputData<SysDept>(params.dept).set(kSysDeptColumns.createdBy, params.createdBy));
    });
    cache_.removeByTag(cache::kSysAuthTag);
}

void DeptService::editDept(const EditParams& params) const {
    const auto& c = kSysDeptColumns;
    // Without an id there is no row to change; the edit still succeeds.
    if (params.id != 0) {
        // Held from the read of the tree to the commit, so the next edit checks against the
        // parents this one stored.
        std::lock_guard lock(editLock_);
        store::orFail(kEditFailed, [&] {
            store::Tx tx;
            // The new parent must lie outside the department's own subtree, walked over every live
            // department whatever its status. An id of no department has no subtree and changes nothing.
            const auto& dao = sysDeptDao();
            const std::vector<SysDept> all = dao.all(tx, dao.query().fields({c.deptId, c.parentId}));
            const int64_t parent = params.dept.parentId;
            // With 5 under 3, moving 3 under 5 is refused because 5 is among the descendants of 3.
            // The walk leaves out its starting point, so the department itself is compared
            // separately.
            const auto below = findSonByParentId(all, params.id);
            const bool loop =
                parent == params.id ||
                std::any_of(below.begin(), below.end(), [&](const SysDept& d) { return d.deptId == parent; });
            if (loop) throw frame::ApiError(std::string(kParentLoop));
            // The editor is set by hand because it is not an input column of the record.
            dao.byKey(params.id).update(
                tx, store::inputData<SysDept>(params.dept).set(c.updatedBy, params.updatedBy));
            tx.commit();
        });
    }
    cache_.removeByTag(cache::kSysAuthTag);
}

void DeptService::delDept(int64_t id) const {
    const auto& c = kSysDeptColumns;
    store::orFail(kDeleteFailed, [&] {
        const std::vector<SysDept> all =
            sysDeptDao().all(sysDeptDao().query().fields({c.deptId, c.parentId}));
        std::vector<int64_t> ids;
        for (const SysDept& d : findSonByParentId(all, id)) ids.push_back(d.deptId);
        // The walk returns descendants only, so the department itself is added here; this also
        // keeps the id list from being empty when it has no children.
        ids.push_back(id);
        sysDeptDao().query().whereIn(c.deptId, ids).remove();
    });
    cache_.removeByTag(cache::kSysAuthTag);
}

}  // namespace velmo::org
