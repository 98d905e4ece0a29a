#pragma once
// demo_gen_class: the sample module's categories.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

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
                        store::column(kDemoGenClassColumns.className, &DemoGenClass::className));
};

}  // namespace velmo::gen
