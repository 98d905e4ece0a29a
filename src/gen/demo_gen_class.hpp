#pragma once
// demo_gen_class: the sample module's categories, a plain table: the paged list (filtered by part of the
// name, in the client's order when it names a column), one category, add, rename and delete.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"
#include "store/plain_table.hpp"

namespace velmo::gen {

/// The column names of demo_gen_class, one member per column in table order.
struct DemoGenClassColumns {
    std::string_view id = "id";
    std::string_view className = "class_name";
};

/// The column-name record of demo_gen_class.
inline constexpr DemoGenClassColumns kDemoGenClassColumns{};

/// One row of demo_gen_class.
struct DemoGenClass {
    uint64_t id = 0;        ///< category id
    std::string className;  ///< category name

    static constexpr auto kColumns =
        std::make_tuple(store::column(kDemoGenClassColumns.id, &DemoGenClass::id),
                        store::input(kDemoGenClassColumns.className, "className", &DemoGenClass::className,
                                     "required#分类名不能为空"));
};

/// The category pages (demoGenClass).
struct DemoGenClassTable {
    using Record = DemoGenClass;
    using Columns = DemoGenClassColumns;
    static constexpr std::string_view kName = "demo_gen_class";
    static constexpr auto kKey =
        store::key(kDemoGenClassColumns.id, "id", &DemoGenClass::id, "required#主键ID不能为空");
    static constexpr auto kFilters = std::make_tuple(store::like("className"));
    static constexpr std::array kOrder = {store::asc(kDemoGenClassColumns.id)};
    static constexpr std::array kClientOrder = {kDemoGenClassColumns.id, kDemoGenClassColumns.className};
    static constexpr store::PlainMessages kMessages{.idMissing = "参数错误",
                                                    .readFailed = "获取信息失败",
                                                    .notFound = "获取信息失败",
                                                    .idsMissing = "参数错误"};
    /// {"currentPage": n, "total": t, "list": [...] or null}.
    static constexpr frame::PageLayout kLayout{{"currentPage", "total", "list"}, true};
};

using DemoGenClasses = store::PlainTable<DemoGenClassTable>;

/// The shared access object of demo_gen_class.
inline const DemoGenClasses::Dao& demoGenClassDao() { return DemoGenClasses::dao(); }

}  // namespace velmo::gen
