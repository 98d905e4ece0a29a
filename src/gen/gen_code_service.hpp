#pragma once
// Rendering imported tables into source texts and writing them out (toolsGenTable's generation part):
// preview, batch generation with kept and replaced files, the menu script run in one transaction, and
// the registration file of a new module.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frame/json.hpp"
#include "gen/gen_settings.hpp"
#include "gen/gen_table.hpp"
#include "gen/gen_table_column_service.hpp"
#include "gen/template_engine.hpp"

namespace velmo::cache {
class TaggedCache;
}

namespace velmo::gen {

/// The nine rendered texts of one table, in the order of kRenderKeys.
struct RenderedTable {
    ToolsGenTable table;
    std::vector<std::pair<std::string, std::string>> texts;  ///< key and text

    /// The texts as a JSON object under their keys.
    Json toJson() const;
    /// The text of `key` ("" when absent).
    const std::string& text(std::string_view key) const;
};

/// The code generation service.
class GenCodeService {
  public:
    /// Generates with `settings`; drops the menu-rule list from `cache` after running a menu script.
    GenCodeService(GenSettings settings, cache::TaggedCache& cache)
        : settings_(std::move(settings)), cache_(cache) {}

    /// Renders one imported table. ApiError "表格数据不存在", "获取表格信息出错", "获取字段信息出错", or the
    /// text of a template error.
    RenderedTable genData(int64_t tableId) const;
    /// The template data "table" of an imported table with its columns (the members templates address).
    static Json templateData(const ToolsGenTable& table, const std::vector<ToolsGenTableColumn>& columns);
    /// The functions the generator's templates may call besides the built-in ones.
    static TemplateFunctions templateFunctions();

    /// Renders and writes every table of `ids` in order, runs each new menu script and writes the
    /// registration files. Every table's names are checked before anything is written. ApiError
    /// "获取本地路径失败", "项目前端路径不存在，请检查是否已在配置文件中配置！", a refused name, or the
    /// text of the first failure.
    void genCode(const std::vector<int64_t>& ids) const;

    /// Removes blank lines (white space on the last of them stays before the line end), then turns every
    /// line holding only "////" after optional blanks into an empty line: templates mark with "////"
    /// the blank lines that are to stay.
    static std::string trimBreak(std::string_view text);
    /// Writes `text` to `path`, creating its folders; an existing file is kept unless `replace`.
    /// ApiError on failure.
    static void createFile(const std::filesystem::path& path, std::string_view text, bool replace);
    /// Runs the menu script at `path` in one transaction: comments and blank lines skipped, statements
    /// ended by ";", "@parentId" and "@now" replaced. Rolls back and throws ApiError on a failure.
    static void writeDb(const std::filesystem::path& path);
    /// Writes the registration file of the table's module unless it exists (none for "system").
    static void genModuleRouter(const ToolsGenTable& table, const std::filesystem::path& serverRoot);

  private:
    std::filesystem::path serverRoot() const;

    GenSettings settings_;
    cache::TaggedCache& cache_;
    GenTableColumnService columns_;
};

}  // namespace velmo::gen
