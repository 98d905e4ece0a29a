#include "gen/gen_paths.hpp"

#include <algorithm>
#include <cctype>

#include "frame/api_error.hpp"
#include "gen/names.hpp"

namespace velmo::gen {

namespace {

// The explicit length 3 keeps the NUL in the searched set; without it the view would end before
// that character.
bool isSingleName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool isIdentifierText(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(),
                                        [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
}

// Matches anywhere in the name and in any letter case, so "velmo/MyPlugins/x" counts too.
bool containsPlugins(std::string_view packageName) {
    std::string lower(packageName);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.find("plugins") != std::string::npos;
}

/// The package path from its first "/" on. A package of one name is a folder of that name below the
/// root: glued to the root without a separator it would name a sibling of the root instead.
std::string packagePath(std::string_view packageName) {
    // "velmo/app/system" gives "/app/system", and "velmo" gives "/velmo".
    const size_t slash = packageName.find('/');
    return slash == std::string_view::npos ? "/" + std::string(packageName)
                                           : std::string(packageName.substr(slash));
}

/// Joins a root and a text that begins with "/" exactly as written, without adding separators.
std::filesystem::path glue(const std::filesystem::path& root, const std::string& rest) {
    // The path operator "/" would drop the root here, since a right side beginning with "/" is
    // absolute on POSIX.
    return std::filesystem::path(root.string() + rest);
}

}  // namespace

void checkPathNames(const ToolsGenTable& table) {
    const std::string& pkg = table.packageName;
    bool pkgOk = true;
    for (size_t start = 0; pkgOk;) {
        const size_t slash = pkg.find('/', start);
        if (!isSingleName(std::string_view(pkg).substr(
                start, slash == std::string::npos ? std::string::npos : slash - start))) {
            pkgOk = false;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (!pkgOk) {
        throw frame::ApiError(
            "生成包路径不合法：应为以“/”分隔的名称（如 velmo/app/system），"
            "不能以“/”开头或结尾，不能含有空段、“.”、“..”或“\\”");
    }
    // The module name becomes a C++ namespace, folder names and text of the menu script: nothing but
    // letters, digits and "_" can be pasted into all of them unchanged.
    if (!isIdentifierText(table.moduleName)) {
        throw frame::ApiError("生成模块名不合法：只能含有字母、数字和“_”");
    }
    if (!isSingleName(table.businessName) || caseCamelLower(table.businessName).empty()) {
        throw frame::ApiError("生成业务名不合法：只能是单个名称，且须含有字母或数字");
    }
    if (!isSingleName(table.tableName)) {
        throw frame::ApiError("表名称不合法：只能是单个名称，不能含有“/”、“\\”，也不能是“.”或“..”");
    }
}

std::vector<OutputFile> outputFiles(const ToolsGenTable& table, const std::filesystem::path& w,
                                    const std::filesystem::path& f) {
    const std::string p = packagePath(table.packageName);
    const std::string& t = table.tableName;
    const std::string& m = table.moduleName;
    const std::string b = caseCamelLower(table.businessName);
    const bool plugins = containsPlugins(table.packageName);
    const std::string api = plugins ? "/src/api/plugins/" : "/src/api/";
    const std::string views = plugins ? "/src/views/plugins/" : "/src/views/";
    // Only dao_internal and model are overwritten on a new generation; edits to the other outputs
    // survive.
    return {
        {"dao", glue(w, p + "/dao/" + t + ".go"), false},
        {"dao_internal", glue(w, p + "/dao/internal/" + t + ".go"), true},
        {"model", glue(w, p + "/model/" + t + ".go"), true},
        {"controller", glue(w, p + "/api/" + t + ".go"), false},
        {"service", glue(w, p + "/service/" + t + ".go"), false},
        {"router", glue(w, p + "/router/" + t + ".go"), false},
        {"sql", glue(w, "/data/gen_sql/" + p + "/" + t + ".sql"), false},
        {"jsApi", glue(f, api + m + "/" + b + ".js"), false},
        {"vue", glue(f, views + m + "/" + b + "/list/index.vue"), false},
    };
}

std::optional<std::filesystem::path> registrationFile(const ToolsGenTable& table,
                                                      const std::filesystem::path& w) {
    // The name is compared and used in snake case. Tables of one module share a single file,
    // whatever their package, apart from the plugins split.
    const std::string n = caseSnake(table.moduleName);
    if (n == "system") return std::nullopt;
    const std::string dir = containsPlugins(table.packageName) ? "/plugins/router/" : "/router/";
    return glue(w, dir + n + ".go");
}

std::string registrationText(const ToolsGenTable& table) {
    // The blank import links the router package only for its initialisation. "velmo/app/system"
    // imports "velmo/app/system/router".
    return "package router\nimport _ \"" + table.packageName + "/router\"";
}

}  // namespace velmo::gen
