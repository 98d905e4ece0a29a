#pragma once
// Where generated files go, and the check that the names building those paths stay below their roots.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gen/gen_table.hpp"

namespace velmo::gen {

/// One output of a generation.
struct OutputFile {
    std::string
        key;  ///< "dao", "dao_internal", "model", "controller", "service", "router", "sql", "jsApi", "vue"
    std::filesystem::path path;  ///< where it is written
    bool replace = false;        ///< an existing file is overwritten (otherwise it is kept)
};

/// Throws ApiError with a clear message when the package, module, business or table name of `table`
/// could make a path leave the server or front-end root: ".." or "." parts, an absolute or empty part,
/// or a separator where a single name is meant.
void checkPathNames(const ToolsGenTable& table);

/// The nine outputs of `table` below the server root `w` and the front-end root `f`, in key order.
std::vector<OutputFile> outputFiles(const ToolsGenTable& table, const std::filesystem::path& w,
                                    const std::filesystem::path& f);

/// The registration file of the table's module, or nullopt for the module "system".
std::optional<std::filesystem::path> registrationFile(const ToolsGenTable& table,
                                                      const std::filesystem::path& w);

/// The text of the registration file.
std::string registrationText(const ToolsGenTable& table);

}  // namespace velmo::gen
