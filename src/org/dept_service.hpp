#pragma once
// Departments: the filtered list, the two trees, one department, add, edit (which keeps the parent chain
// free of loops) and delete with every descendant; and the department of a signed-in user.
//
// The tree lives only in parent_id. Rows inserted behind the service's back may still form loops, so
// every walk and tree build visits each department at most once and ends on any stored data.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "frame/context.hpp"
#include "frame/json.hpp"
#include "frame/record.hpp"
#include "org/dept.hpp"

namespace velmo::cache {
class TaggedCache;
}

namespace velmo::org {

/// A department read for a signed-in user, or the reason it could not be read.
struct UserDept {
    std::optional<std::string> error;  ///< set when the read failed (then `dept` is empty)
    SysDept dept;                      ///< dept_id and dept_name of the user's department; empty when none
};

/// The department of the user's DeptId (dept_id and dept_name only). No such department gives an empty
/// record and no error; a read error is returned (and logged) with an empty record.
UserDept getDept(const frame::CtxUser& user);

/// Filters of the department list; each applies only when not empty (excludeId: when not 0).
struct SysDeptSearchParams {
    int64_t excludeId = 0;  ///< this department (not its descendants) is left out of the result
    std::string deptName;   ///< part of the name
    std::string status;     ///< exact status text

    static constexpr auto kFields =
        std::make_tuple(frame::field("excludeId", &SysDeptSearchParams::excludeId),
                        frame::field("deptName", &SysDeptSearchParams::deptName),
                        frame::field("status", &SysDeptSearchParams::status));
};

/// The input columns of a department, in the order of the form; shared by add and edit.
struct DeptInput : SysDept {
    static constexpr auto kFields =
        store::inputFieldsOf<&SysDept::parentId, &SysDept::deptName, &SysDept::orderNum, &SysDept::leader,
                             &SysDept::phone, &SysDept::email, &SysDept::status, &SysDept::ancestors>();
};

/// A new department.
struct SysDeptAddParams {
    DeptInput dept;
    uint64_t createdBy = 0;  ///< the signed-in user, never a parameter

    static constexpr auto kFields = std::make_tuple(frame::embed(&SysDeptAddParams::dept));
};

/// The new state of an existing department. The rules on `id` apply only to a value that is present;
/// without one the edit changes no row.
struct EditParams {
    int64_t id = 0;
    DeptInput dept;
    int64_t updatedBy = 0;  ///< the signed-in user, never a parameter

    static constexpr auto kFields =
        std::make_tuple(frame::field("id", &EditParams::id, "integer|min:1#ID只能为整数|ID只能为正数"),
                        frame::embed(&EditParams::dept));
};

/// One node of a department tree: the department and its children in the tree (none: null in JSON).
struct SysDeptTreeRes {
    SysDept dept;
    std::vector<SysDeptTreeRes> children;

    /// Every key of the department, then "children" (an array, or null when there is none).
    Json toJson() const;
    /// The schema of toJson's form.
    static Json schema();
};

/// The nodes as a JSON array.
Json toJson(const std::vector<SysDeptTreeRes>& nodes);

/// The department service (dept). Every successful change drops the tag "cacheOv2_sysAuthTag".
class DeptService {
  public:
    /// Drops cache tags in `cache`, which must outlive the service.
    explicit DeptService(cache::TaggedCache& cache) : cache_(cache) {}

    /// The live departments matching `params`, in the database's order; ApiError "获取数据失败".
    std::vector<SysDept> getList(const SysDeptSearchParams& params) const;
    /// Every descendant of `parent` within `list`, in pre-order and list order; `parent` itself and
    /// departments met a second time through a loop are left out.
    static std::vector<SysDept> findSonByParentId(const std::vector<SysDept>& list, int64_t parent);
    /// The nodes whose parent is `parent`, each with its subtree; a department appears at most once.
    static std::vector<SysDeptTreeRes> getDeptListTree(int64_t parent, const std::vector<SysDept>& list);
    /// The names of the departments of `ids` (deleted ones included), by id. Throws store::DbError.
    std::unordered_map<uint64_t, std::string> namesOf(const std::vector<uint64_t>& ids) const;
    /// The live department with this id, nullopt when none; ApiError "获取数据失败".
    std::optional<SysDept> getDeptById(int64_t id) const;
    /// Inserts the department; ApiError "添加失败".
    void add(const SysDeptAddParams& params) const;
    /// Updates the department of `params.id` (an id of no row changes nothing). ApiError
    /// "上级部门不能是自己或自己的下级部门" when the new parent is the department itself or one of its
    /// descendants, "编辑失败" when the database fails.
    void editDept(const EditParams& params) const;
    /// Soft-deletes the department and all its descendants, of any status, in one statement; an id of
    /// no department changes nothing. ApiError "删除失败".
    void delDept(int64_t id) const;

  private:
    cache::TaggedCache& cache_;
    /// Serialises the loop check and the write of edits, so two edits cannot each pass the check and
    /// together close a loop.
    mutable std::mutex editLock_;
};

}  // namespace velmo::org
