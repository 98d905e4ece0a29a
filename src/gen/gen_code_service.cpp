/*
 * Turns imported table descriptions into source texts and writes them below a server root and a
 * front-end root. genCode first checks the names of every requested table; then, for each table,
 * genData loads the row and its columns, renders the templates and tidies each text with
 * trimBreak, and createFile stores the results. A menu script that was not on disk before is also
 * run by writeDb, after which the cached menu rules are dropped. Nothing is carried from one table
 * to the next in memory: what is already on disk decides which files are kept and whether a script
 * runs.
 */
#include "gen/gen_code_service.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/time_util.hpp"
#include "gen/gen_paths.hpp"
#include "gen/gen_table_dao.hpp"
#include "gen/names.hpp"
#include "store/db_error.hpp"
#include "store/service_error.hpp"
#include "store/tx.hpp"

namespace velmo::gen {

namespace fs = std::filesystem;

namespace {

/// The outputs and their templates, in rendering order; "vue" depends on the template kind.
constexpr std::pair<std::string_view, std::string_view> kTemplates[] = {
    {"dao", "go/dao.template"},         {"dao_internal", "go/dao_internal.template"},
    {"model", "go/model.template"},     {"controller", "go/controller.template"},
    {"service", "go/service.template"}, {"router", "go/router.template"},
    {"sql", "sql/sql.template"},        {"jsApi", "js/api.template"},
    {"vue", "vue/list-vue.template"},
};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which the
// bytes of UTF-8 text become where char is signed.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. `from` must not be empty: an empty text is found at every position and the
// loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A fixed set that does not depend on the locale. Unlike std::isspace it leaves out the vertical
// tab, which trimBreak therefore treats as ordinary text.
bool isRegexSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// `ok` reports only whether the file could be opened, so an empty file gives "" with `ok` true.
// Binary mode keeps the line ends as they are stored.
std::string readFile(const fs::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keys are the names templates use to address a column, so renaming one here means changing
// the templates too. "Member" is the only derived value; the rest are copied from the row.
Json columnData(const ToolsGenTableColumn& c) {
    return Json{{"ColumnId", c.columnId},
                {"TableId", c.tableId},
                {"ColumnName", c.columnName},
                {"ColumnComment", c.columnComment},
                {"ColumnType", c.columnType},
                {"GoType", c.goType},
                {"GoField", c.goField},
                {"HtmlField", c.htmlField},
                {"Member", memberName(c.htmlField)},
                {"IsPk", c.isPk},
                {"IsIncrement", c.isIncrement},
                {"IsRequired", c.isRequired},
                {"IsInsert", c.isInsert},
                {"IsEdit", c.isEdit},
                {"IsList", c.isList},
                {"IsQuery", c.isQuery},
                {"QueryType", c.queryType},
                {"HtmlType", c.htmlType},
                {"DictType", c.dictType},
                {"Sort", c.sort},
                {"LinkTableName", c.linkTableName},
                {"LinkTableClass", c.linkTableClass},
                {"LinkTablePackage", c.linkTablePackage},
                {"LinkLabelId", c.linkLabelId},
                {"LinkLabelName", c.linkLabelName}};
}

// Compares part by part instead of as strings: for the root /srv/app the path /srv/app2/x is
// outside, although its text begins with the root's. Normalizing first resolves "..", so
// /srv/app/../x counts as /srv/x and is refused. The file system is not consulted, which lets the
// path name a file that does not exist yet.
bool within(const fs::path& root, const fs::path& path) {
    const fs::path r = root.lexically_normal();
    const fs::path p = path.lexically_normal();
    auto [rEnd, pIt] = std::mismatch(r.begin(), r.end(), p.begin(), p.end());
    // A root given with a trailing separator ends in an empty part.
    return rEnd == r.end() || (std::next(rEnd) == r.end() && rEnd->empty());
}

}  // namespace

Json RenderedTable::toJson() const {
    // Starting from an object makes a table without texts yield {} instead of null.
    Json out = Json::object();
    for (const auto& [key, text] : texts) out[key] = text;
    return out;
}

// The reference points into `texts`, so it holds only while this object lives and its list is
// unchanged. For an absent key it refers to a static empty string, which outlives the call.
const std::string& RenderedTable::text(std::string_view key) const {
    static const std::string kNone;
    for (const auto& [k, t] : texts) {
        if (k == key) return t;
    }
    return kNone;
}

Json GenCodeService::templateData(const ToolsGenTable& t, const std::vector<ToolsGenTableColumn>& columns) {
    Json data{{"TableId", t.tableId},
              {"TableName", t.tableName},
              {"TableComment", t.tableComment},
              {"ClassName", t.className},
              {"TplCategory", t.tplCategory},
              {"PackageName", t.packageName},
              {"ModuleName", t.moduleName},
              {"BusinessName", t.businessName},
              {"FunctionName", t.functionName},
              {"FunctionAuthor", t.functionAuthor},
              {"Options", t.options},
              {"CreateTime", t.createTime.value_or("")},
              {"UpdateTime", t.updateTime.value_or("")},
              {"Remark", t.remark},
              {"CreateBy", ""},
              {"UpdateBy", ""},
              {"TreeCode", ""},
              {"TreeParentCode", ""},
              {"TreeName", ""}};
    // Only tree tables carry the three tree settings, stored as JSON in the options text. For
    // other kinds the empty defaults set above remain.
    if (t.tplCategory == "tree") {
        // With exceptions switched off, malformed or empty options give a discarded value, which
        // is not an object, so the defaults stay and rendering goes on.
        Json options = Json::parse(t.options, nullptr, false);
        if (options.is_object()) {
            for (auto [member, key] :
                 {std::pair{"TreeCode", "treeCode"}, std::pair{"TreeParentCode", "treeParentCode"},
                  std::pair{"TreeName", "treeName"}}) {
                auto it = options.find(key);
                if (it != options.end() && it->is_string()) data[member] = *it;
            }
        }
    }
    Json list = Json::array();
    for (const auto& c : columns) list.push_back(columnData(c));
    data["Columns"] = list;
    // The first column stands in when none is marked as key, and null when there are no columns.
    // The loop then takes the first column whose IsPk is the text "1"; further key columns are
    // ignored.
    Json pk = list.empty() ? Json(nullptr) : list.front();
    for (const auto& c : list) {
        if (c["IsPk"] == "1") {
            pk = c;
            break;
        }
    }
    data["PkColumn"] = pk;
    return data;
}

TemplateFunctions GenCodeService::templateFunctions() {
    // Wraps a plain text-to-text function. The lambda keeps `name` as a bare pointer, so it must
    // be a string literal or something else that outlives the function table.
    auto text1 = [](const char* name, std::string (*f)(std::string_view)) {
        return TemplateFunction{
            1, 1, [name, f](const std::vector<Json>& a) -> Json { return f(templateText(a[0], name)); }};
    };
    // The bodies below index their arguments without a size test, so the two counts at the head of
    // each entry must agree with what its body reads.
    TemplateFunctions f;
    f["UcFirst"] = text1("UcFirst", ucFirst);
    f["CaseCamel"] = text1("CaseCamel", caseCamel);
    f["CaseCamelLower"] = text1("CaseCamelLower", caseCamelLower);
    f["Sum"] = TemplateFunction{2, 2, [](const std::vector<Json>& a) -> Json {
                                    return templateInt(a[0], "Sum") + templateInt(a[1], "Sum");
                                }};
    f["HasSuffix"] = TemplateFunction{2, 2, [](const std::vector<Json>& a) -> Json {
                                          const std::string s = templateText(a[0], "HasSuffix");
                                          const std::string end = templateText(a[1], "HasSuffix");
                                          // The size test has to come first: with a suffix longer
                                          // than the text the unsigned subtraction would wrap
                                          // around.
                                          return s.size() >= end.size() &&
                                                 s.compare(s.size() - end.size(), end.size(), end) == 0;
                                      }};
    f["ContainsI"] = TemplateFunction{
        2, 2, [](const std::vector<Json>& a) -> Json {
            // Both sides are lowered, so "DateTime" contains "time". An empty second argument is
            // found in every text.
            return lower(templateText(a[0], "ContainsI")).find(lower(templateText(a[1], "ContainsI"))) !=
                   std::string::npos;
        }};
    f["VueTag"] = TemplateFunction{
        1, 1, [](const std::vector<Json>& a) -> Json { return templateText(a[0], "VueTag"); }};
    // Text placed between single quotes of the menu script: quotes and backslashes doubled, so that a
    // title such as O'Brien stays one SQL literal.
    f["SqlText"] = TemplateFunction{1, 1, [](const std::vector<Json>& a) -> Json {
                                        std::string out;
                                        for (char c : templateText(a[0], "SqlText")) {
                                            if (c == '\'' || c == '\\') out += c;
                                            out += c;
                                        }
                                        return out;
                                    }};
    return f;
}

RenderedTable GenCodeService::genData(int64_t tableId) const {
    auto table = store::orFail("获取表格信息出错", [&] { return toolsGenTableDao().findOne(tableId); });
    if (!table) throw frame::ApiError("表格数据不存在");
    auto columns = columns_.selectGenTableColumnListByTableId(tableId);
    if (columns.empty()) throw frame::ApiError("表格没有字段数据，无法生成代码");
    // Templates reach everything through the one top-level member "table".
    const Json data{{"table", templateData(*table, columns)}};
    const TemplateFunctions functions = templateFunctions();
    const fs::path dir(settings_.templatePath);

    RenderedTable out;
    out.table = *table;
    for (auto [key, file] : kTemplates) {
        // Only the list page has a second form: a tree table renders vue/tree-vue.template, but
        // its text is still stored under "vue", so the output path does not change.
        const std::string name(key == "vue" && table->tplCategory == "tree" ? "vue/tree-vue.template" : file);
        bool ok = false;
        // Templates are read from disk on every call, so an edited template takes effect with the
        // next rendering.
        const std::string source = readFile(dir / name, ok);
        if (!ok) throw frame::ApiError("模板文件不存在：" + name);
        std::string text;
        try {
            text = Template::parse(name, source, functions).execute(data);
        } catch (const TemplateError& e) {
            throw frame::ApiError(e.what());
        }
        // Must run before trimBreak: a line that held nothing but this marker becomes blank here
        // and can then be removed with the other blank lines.
        replaceAll(text, "<no value>", "");
        out.texts.emplace_back(std::string(key), trimBreak(text));
    }
    return out;
}

fs::path GenCodeService::serverRoot() const {
    // A configured root wins; otherwise files go below the directory the process runs in, so the
    // result depends on where the server was started.
    if (!settings_.serverRoot.empty()) return settings_.serverRoot;
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec || cwd.empty()) throw frame::ApiError("获取本地路径失败");
    return cwd;
}

void GenCodeService::genCode(const std::vector<int64_t>& ids) const {
    const fs::path w = serverRoot();
    std::error_code ec;
    if (settings_.frontDir.empty() || !fs::is_directory(settings_.frontDir, ec)) {
        throw frame::ApiError("项目前端路径不存在，请检查是否已在配置文件中配置！");
    }
    const fs::path f(settings_.frontDir);
    // Every table's names first: a name that would leave a root stops the generation before any file.
    for (int64_t id : ids) {
        auto table = store::orFail("获取表格信息出错", [&] { return toolsGenTableDao().findOne(id); });
        if (!table) throw frame::ApiError("表格数据不存在");
        checkPathNames(*table);
    }
    // Tables are finished one after another. A failure in a later one leaves the files and menu
    // rows of the earlier ones in place.
    for (int64_t id : ids) {
        const RenderedTable rendered = genData(id);
        // genData has read the row again since the first pass, and it may have been changed in
        // between, so the names that really form the paths are checked once more.
        checkPathNames(rendered.table);
        for (const OutputFile& out : outputFiles(rendered.table, w, f)) {
            // The two front-end outputs are measured against the front-end root, all others
            // against the server root. This looks at the finished path, after the names have been
            // joined.
            if (!within(out.key == "jsApi" || out.key == "vue" ? f : w, out.path)) {
                throw frame::ApiError("生成路径超出项目目录：" + out.path.string());
            }
            // Has to be asked before createFile, which makes the file exist. A script already on
            // disk is kept and not run again, so generating a table twice does not insert its menu
            // rows twice.
            const bool scriptIsNew = out.key == "sql" && !fs::exists(out.path, ec);
            createFile(out.path, rendered.text(out.key), out.replace);
            if (scriptIsNew) {
                writeDb(out.path);
                // Dropped only after writeDb has committed, so a list rebuilt from the database
                // afterwards includes the new menu rows.
                cache_.remove(cache::kSysAuthMenu);
            }
        }
        genModuleRouter(rendered.table, w);
        // The server cannot load code while it runs: the one step that makes the routes answer.
        if (auto registration = registrationFile(rendered.table, w)) {
            VLOG_INFO("generated {} of module {} ({}): run scripts/run to build it and restart the server",
                      rendered.table.tableName, rendered.table.moduleName, registration->string());
        } else {
            VLOG_INFO(
                "generated {} of module {}: the module system has no registration file, so its code is "
                "not linked; generate into a module of its own to serve its routes",
                rendered.table.tableName, rendered.table.moduleName);
        }
    }
}

std::string GenCodeService::trimBreak(std::string_view text) {
    // First: a run of white space holding two or more line ends becomes the white space between its
    // last two line ends, then one line end.
    std::string once;
    once.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (!isRegexSpace(text[i])) {
            once += text[i++];
            continue;
        }
        // [i, j) is the whole run of white space; `last` and `prev` end up as the positions of its
        // last two line ends.
        size_t j = i;
        while (j < text.size() && isRegexSpace(text[j])) ++j;
        size_t last = std::string_view::npos;
        size_t prev = std::string_view::npos;
        for (size_t k = i; k < j; ++k) {
            if (text[k] == '\n') {
                prev = last;
                last = k;
            }
        }
        // Fewer than two line ends means no blank line, so the run is copied unchanged.
        if (prev == std::string_view::npos) {
            once.append(text.substr(i, j - i));
            i = j;
            continue;
        }
        // For "a\r\n\r\nb" the run's line ends are at 2 and 4, the "\r" between them is kept and
        // the result is "a\r\nb": the blank line goes and the line end keeps its style.
        once.append(text.substr(prev + 1, last - prev - 1));
        once += '\n';
        // White space behind the last line end is the next line's indentation. It is left for the
        // next round, which finds no line end in it and copies it unchanged.
        i = last + 1;
    }
    // Then: a line holding only "////" after optional blanks becomes an empty line (the blanks stay).
    std::string out;
    // This pass must come second, or the first would remove the blank lines made here. "a\n\n
    // ////\nb" is "a\n  ////\nb" after the first pass and "a\n  \nb" after this one.
    out.reserve(once.size());
    // Everything before `copied` is already in `out`; text is moved over only when a marker line
    // is met, and the remainder after the loop.
    size_t copied = 0;
    for (size_t lineStart = 0; lineStart < once.size();) {
        size_t lineEnd = once.find('\n', lineStart);
        // A last line without a line end is not examined; the final append copies it as it stands,
        // even if it is "////".
        if (lineEnd == std::string::npos) break;
        size_t k = lineStart;
        while (k < lineEnd && (once[k] == ' ' || once[k] == '\t')) ++k;
        const size_t marker = k;
        size_t rest = marker + 4;
        // A "\r" before the line end still counts as a marker line, but it is dropped together
        // with the marker.
        if (rest < lineEnd && once[rest] == '\r') ++rest;
        if (once.compare(marker, 4, "////") == 0 && rest == lineEnd) {
            out.append(once, copied, marker - copied);
            out += '\n';
            copied = lineEnd + 1;
        }
        lineStart = lineEnd + 1;
    }
    out.append(once, copied, std::string::npos);
    return out;
}

void GenCodeService::createFile(const fs::path& path, std::string_view text, bool replace) {
    std::error_code ec;
    // If the existence check itself fails it counts as absent, and the steps below report the real
    // error.
    if (!replace && fs::exists(path, ec)) return;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) throw frame::ApiError("创建目录失败：" + path.parent_path().string() + ": " + ec.message());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw frame::ApiError("创建文件失败：" + path.string());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Buffered text may reach the disk only on closing, so the stream is tested after this;
    // testing earlier could miss a full disk.
    out.close();
    if (!out) throw frame::ApiError("写入文件失败：" + path.string());
}

void GenCodeService::writeDb(const fs::path& path) {
    // Opened before the transaction starts, so an unreadable script does not touch the database.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw frame::ApiError("打开菜单脚本失败：" + path.string());
    store::Tx tx = store::orFail("开启事务失败", [] { return store::Tx(); });
    // Taken once, so every row the script writes carries the same time.
    const std::string now = frame::nowDateTime();
    uint64_t insertId = 0;
    // Overwritten by each statement that runs. The parent id is therefore kept apart in `insertId`
    // and stays put while the child rows are inserted.
    uint64_t lastGenerated = 0;
    std::string pending;
    bool comment = false;
    std::string line;
    while (std::getline(in, line)) {
        // The explicit length 6 is needed because the set contains a NUL, at which a plain C
        // string would end.
        constexpr std::string_view kTrim(" \t\r\n\0\v", 6);
        const size_t b = line.find_first_not_of(kTrim);
        if (b == std::string::npos) continue;
        line = line.substr(b, line.find_last_not_of(kTrim) - b + 1);
        // Block comments are handled by whole lines: a line that opens, continues or closes one is
        // skipped entirely. One that opens and closes on the same line sets the flag and clears it
        // again below.
        if (!comment && line.find("/*") != std::string::npos) comment = true;
        if (comment) {
            if (line.find("*/") != std::string::npos) comment = false;
            continue;
        }
        if (line.rfind("--", 0) == 0 || line.rfind("#", 0) == 0) continue;
        // The line cannot be empty here, since blank ones were skipped before trimming. Without a
        // closing ";" it is only part of a statement and is collected until a line brings the end.
        if (line.back() != ';') {
            pending += line;
            continue;
        }
        const std::string lowerLine = lower(line);
        if (lowerLine.find("select") != std::string::npos) {
            // A select line that mentions @now is not run; the time comes from `now` through the
            // replacement below.
            if (lowerLine.find("@now") != std::string::npos) continue;
            // Marks the row just inserted as the parent: if the previous statement generated id
            // 57, @parentId becomes 57 from this statement on, until another such line. Before the
            // first one it is 0.
            if (lowerLine.find("@parentid") != std::string::npos) insertId = lastGenerated;
        }
        std::string statement = pending + line;
        pending.clear();
        // Unlike the tests above, which use the lowered line, the replacement matches the exact
        // spelling "@parentId" and "@now".
        replaceAll(statement, "@parentId", std::to_string(insertId));
        replaceAll(statement, "@now", now);
        // One statement at a time, without its closing ";": a line that tries to carry a second
        // statement is refused by the server instead of being run.
        statement.pop_back();
        try {
            lastGenerated = tx.conn().exec(statement).insertId;
        } catch (const store::DbError& e) {
            // The database's own words stay in the log: they may show the schema to the client.
            throw frame::ApiError("执行菜单脚本失败",
                                  "menu script " + path.string() + " failed: " + e.what());
        }
    }
    store::orFail("执行菜单脚本失败", [&] { tx.commit(); });
}

void GenCodeService::genModuleRouter(const ToolsGenTable& table, const fs::path& serverRoot) {
    auto path = registrationFile(table, serverRoot);
    if (!path) return;
    // Passing false keeps an existing file, so further tables of the same module leave its
    // registration untouched.
    createFile(*path, registrationText(table), false);
}

}  // namespace velmo::gen
