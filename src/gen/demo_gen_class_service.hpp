#pragma once
// The sample module's categories (demoGenClass), in the shape the generator's output takes: every
// operation opens a fresh query bound to the request's context.

#include <cstdint>
#include <string>
#include <vector>

#include "frame/context.hpp"
#include "frame/record.hpp"
#include "gen/demo_gen_class.hpp"
#include "store/paging.hpp"

namespace velmo::gen {

/// Filters of the category list.
struct DemoGenClassSearchReq {
    std::string className;  ///< part of the name
    frame::PageReq page;    ///< paging and the client's order ("column [asc|desc]")

    static constexpr auto kFields =
        std::make_tuple(frame::field("className", &DemoGenClassSearchReq::className),
                        frame::embed(&DemoGenClassSearchReq::page));
};

/// A new category.
struct DemoGenClassAddReq {
    std::string className;
    static constexpr auto kFields =
        std::make_tuple(frame::field("className", &DemoGenClassAddReq::className, "required#分类名不能为空"));
};

/// The new name of a category.
struct DemoGenClassEditReq {
    uint64_t id = 0;
    std::string className;
    static constexpr auto kFields = std::make_tuple(
        frame::field("id", &DemoGenClassEditReq::id, "required#主键ID不能为空"),
        frame::field("className", &DemoGenClassEditReq::className, "required#分类名不能为空"));
};

/// The category service.
class DemoGenClassService {
  public:
    /// One page ordered by the client's order when it names a column, else by id. ApiError
    /// "获取总行数失败", "获取数据失败".
    store::Page<DemoGenClass> getList(const frame::Context& ctx, const DemoGenClassSearchReq& req) const;
    /// The category of `id`. ApiError "参数错误" (id 0), "获取信息失败" (none or read failed).
    DemoGenClass getInfoById(const frame::Context& ctx, uint64_t id) const;
    /// Inserts the category; ApiError "添加失败" on a database failure.
    void add(const frame::Context& ctx, const DemoGenClassAddReq& req) const;
    /// Renames the category (an unknown id changes nothing); ApiError "修改失败" on a database failure.
    void edit(const frame::Context& ctx, const DemoGenClassEditReq& req) const;
    /// Removes the categories. ApiError "参数错误" (no ids), "删除失败".
    void deleteByIds(const frame::Context& ctx, const std::vector<int64_t>& ids) const;
};

}  // namespace velmo::gen
