#include "audit/oper_log_service.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <unordered_set>

#include "access/auth_rule_service.hpp"
#include "audit/log_counts.hpp"
#include "frame/config.hpp"
#include "frame/log.hpp"
#include "frame/metrics.hpp"
#include "frame/params.hpp"
#include "frame/request.hpp"
#include "frame/time_util.hpp"
#include "org/dept_service.hpp"
#include "store/db_pool.hpp"
#include "store/tx.hpp"

namespace velmo::audit {

namespace {

constexpr size_t kVarchar = 255;      // characters of the short text columns
constexpr size_t kUrlChars = 1000;    // characters of oper_url
constexpr size_t kTextBytes = 65535;  // bytes of a TEXT column

/// Length of the valid UTF-8 sequence starting at s[i], or 0 when none starts there.
size_t utf8Length(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 could only begin overlong forms and bytes from 0xF5 up would lie beyond
    // U+10FFFF, so neither counts as a lead byte.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    else
        return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    }
    // Some lead bytes narrow the range of the second byte: E0 and F0 would otherwise admit
    // overlong forms, ED surrogates and F4 values beyond U+10FFFF. ED A0 80, for example, would be
    // U+D800 and yields 0. Index i + 1 exists because n is at least 2 here.
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 > 0x8F))
        return 0;
    return n;
}

/// `s` as valid UTF-8 (bad bytes become U+FFFD) of at most `maxChars` characters and `maxBytes` bytes,
/// so that no value can make the table refuse a row (and with it the rows of its batch).
std::string fit(std::string_view s, size_t maxChars, size_t maxBytes = SIZE_MAX) {
    std::string out;
    out.reserve(std::min(s.size(), maxBytes));
    size_t chars = 0;
    for (size_t i = 0; i < s.size() && chars < maxChars;) {
        size_t n = utf8Length(s, i);
        std::string_view piece = n == 0 ? std::string_view("\xEF\xBF\xBD") : s.substr(i, n);
        // The limit is tested against the output, since one bad input byte grows to three. A
        // character that does not fit is left out whole: "ab€" with maxBytes 4 gives "ab", as 2 +
        // 3 exceeds 4.
        if (out.size() + piece.size() > maxBytes) break;
        out += piece;
        // After a bad byte only that byte is skipped, so a valid character right behind it is
        // still recognised.
        i += n == 0 ? 1 : n;
        ++chars;
    }
    return out;
}

/// What an over-long text of a stored JSON value becomes: its length, so the viewer sees what was there.
std::string cutMarker(size_t bytes) { return "[cut: " + std::to_string(bytes) + " bytes]"; }

/// `value` with every text longer than `longest` bytes replaced by its cutMarker.
Json shortenTexts(const Json& value, size_t longest) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return text.size() > longest ? Json(cutMarker(text.size())) : value;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [k, v] : value.items()) out[k] = shortenTexts(v, longest);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& v : value) out.push_back(shortenTexts(v, longest));
        return out;
    }
    return value;
}

/// `value` encoded in at most `maxBytes` bytes and still valid JSON (a cut in the middle of the text
/// would leave a value the console cannot show): texts are shortened to markers, the longest first, and
/// a value that does not fit even then is stored as the marker of its whole length.
std::string fitJson(const Json& value, size_t maxBytes) {
    std::string text = frame::encodeJson(value);
    const size_t fullBytes = text.size();
    for (size_t longest = 4096; text.size() > maxBytes; longest /= 4) {
        if (longest == 0) return frame::encodeJson(Json(cutMarker(fullBytes)));
        text = frame::encodeJson(shortenTexts(value, longest));
    }
    return text;
}

/// The value with the members of every object in ascending name order.
Json sortedKeys(const Json& value) {
    if (value.is_object()) {
        std::vector<std::string> names;
        names.reserve(value.size());
        for (const auto& [k, v] : value.items()) names.push_back(k);
        std::sort(names.begin(), names.end());
        Json out = Json::object();
        for (const auto& k : names) out[k] = sortedKeys(value.at(k));
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& v : value) out.push_back(sortedKeys(v));
        return out;
    }
    return value;
}

// Both sides go through the same normalization, so the names in the list may be written in their
// usual spelling.
bool isSecretName(std::string_view name, std::initializer_list<std::string_view> secrets) {
    const std::string normalized = frame::normalizeParamName(name);
    return std::any_of(secrets.begin(), secrets.end(),
                       [&](std::string_view s) { return normalized == frame::normalizeParamName(s); });
}

// The cast to unsigned char is required: std::tolower is undefined for negative char values, which
// bytes of non-ASCII text can be.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

/// The path as rule names are written: without leading "/" and white space.
std::string_view ruleKey(std::string_view path) {
    // "/system/user" becomes "system/user"; slashes and blanks may alternate at the front, while
    // the end stays untouched. The result is a view into the caller's path.
    while (!path.empty() && (path.front() == '/' || std::isspace(static_cast<unsigned char>(path.front()))))
        path.remove_prefix(1);
    return path;
}

// Builds the text from the row count alone, so batches of equal size share one statement. Columns
// follow rowColumns(), and the bound values must come in that same order, row after row. The count
// must be at least 1, or nothing would follow VALUES.
std::string insertSql(size_t rows) {
    const auto& columns = OperLogService::rowColumns();
    std::string sql = "INSERT INTO " + store::quoteIdent(sysOperLogDao().table().name()) + " (";
    std::string tuple = "(";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            sql += ", ";
            tuple += ", ";
        }
        sql += store::quoteIdent(columns[i]);
        tuple += "?";
    }
    tuple += ")";
    sql += ") VALUES ";
    for (size_t r = 0; r < rows; ++r) {
        if (r > 0) sql += ", ";
        sql += tuple;
    }
    return sql;
}

bool isSecretParam(std::string_view name) {
    return isSecretName(name, {"password", "oldPassword", "newPassword", "token"});
}

/// The query text without its secret items (a sign-in by GET carries the password there); the other
/// items stay as sent.
std::string withoutSecretItems(std::string_view query) {
    std::string out;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        // The name is decoded before the comparison, so "pass%77ord=x" is dropped like
        // "password=x". An item without "=" is taken as a name as a whole.
        std::string name = frame::urlDecode(item.substr(0, item.find('=')), true);
        // An array-style name is compared without its brackets: "token[]" counts as "token".
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) name.resize(name.size() - 2);
        if (isSecretParam(name)) continue;
        if (!out.empty()) out += '&';
        out += item;
    }
    return out;
}

}  // namespace

// Copies the parameters without secret ones. The userInfo object is copied member by member, so
// that only its password and salt are lost and the rest of the caller's data stays in the log.
// Sorting at the end makes equal parameters give equal text.
Json withoutSecrets(const Json& params) {
    Json out = Json::object();
    for (const auto& [name, value] : params.items()) {
        if (isSecretParam(name)) continue;
        if (value.is_object() && frame::normalizeParamName(name) == frame::normalizeParamName("userInfo")) {
            Json user = Json::object();
            for (const auto& [k, v] : value.items()) {
                if (!isSecretName(k, {"userPassword", "userSalt"})) user[k] = v;
            }
            out[name] = std::move(user);
            continue;
        }
        out[name] = value;
    }
    return sortedKeys(out);
}

OperLogSettings OperLogSettings::fromConfig(const frame::Config& config) {
    // The defaults are those of the struct.
    OperLogSettings s;
    const auto count = [&config](const char* key, size_t fallback, int64_t low, int64_t high) {
        return static_cast<size_t>(
            std::clamp<int64_t>(config.getInt(key, static_cast<int64_t>(fallback)), low, high));
    };
    s.queueLimit = count("system.operLogQueue", s.queueLimit, 1, INT64_MAX);
    s.writers = count("system.operLogWriters", s.writers, 1, 64);
    s.inserts = count("system.operLogInserts", s.inserts, 1, 64);
    s.linger = std::chrono::milliseconds(count("system.operLogLingerMs", s.linger.count(), 0, 1000));
    s.maxBatch = count("system.operLogBatch", s.maxBatch, 1, 4096);
    s.location = audit::IpLocationSettings::fromConfig(config);
    return s;
}

namespace {

/// Index of the department name, the place and the department id in a draft.
constexpr size_t kDraftDept = 5;
constexpr size_t kDraftPlace = 8;
constexpr size_t kDraftIp = 7;
constexpr size_t kDraftDeptId = 13;

std::unique_ptr<store::DbPool> ownPool(const OperLogSettings& settings) {
    if (!settings.database) return nullptr;
    return logWriterPool(*settings.database, settings.inserts);
}

std::unique_ptr<LogSpool> spoolOf(const OperLogSettings& settings, std::string_view what) {
    if (settings.spoolFile.empty()) return nullptr;
    auto budget = settings.spoolBudget ? settings.spoolBudget : std::make_shared<SpoolBudget>(64ull << 20);
    return std::make_unique<LogSpool>(settings.spoolFile, std::move(budget), std::string(what));
}

LogWriterSettings writerSettings(const OperLogSettings& settings) {
    return LogWriterSettings{settings.queueLimit, settings.writers, settings.maxBatch, settings.linger};
}

}  // namespace

store::DbPool::Handle OperLogService::connection() {
    return inserts_ ? inserts_->acquire() : store::db().acquire();
}

// Titles by rule name for one rule snapshot. Holding the snapshot keeps its address from being
// reused, which is what makes the pointer comparison in titleOf() reliable. Once published in
// index_ it is not changed again.
struct OperLogService::TitleIndex {
    std::shared_ptr<const access::RuleSnapshot> of;
    std::unordered_map<std::string, std::string> titleByName;  ///< lower-case name -> title of its first rule
};

OperLogService::OperLogService(OperLogSettings settings, const org::DeptService& depts)
    : depts_(depts),
      places_(settings.places ? settings.places : std::make_shared<PlaceLookup>(settings.location)),
      inserting_(static_cast<std::ptrdiff_t>(settings.inserts)),
      inserts_(ownPool(settings)),
      writer_(
          "operation log", writerSettings(settings), spoolOf(settings, "operation log"),
          [this](const SysOperLogAdd& item) { return draftOf(item); },
          [this](const std::vector<Json>& drafts, const LogCommit& commit) {
              insertDrafts(drafts, commit);
          }) {}

void OperLogService::invoke(SysOperLogAdd item) {
    if (item.time.empty()) item.time = frame::nowDateTime();
    writer_.push(std::move(item));
}

void OperLogService::waitIdle() { writer_.waitIdle(); }

// The columns an insert fills, in the order of the values in buildRow(); a change to one needs the
// same change in the other. oper_id, business_type and error_msg are left to the table's defaults.
const std::vector<std::string_view>& OperLogService::rowColumns() {
    const auto& c = kSysOperLogColumns;
    static const std::vector<std::string_view> columns = {
        c.title,  c.method,       c.requestMethod, c.operatorType, c.operName, c.deptName, c.operUrl,
        c.operIp, c.operLocation, c.operParam,     c.jsonResult,   c.status,   c.operTime};
    return columns;
}

std::string OperLogService::titleOf(const SysOperLogAdd& item) const {
    if (!item.menus) return {};
    std::shared_ptr<const TitleIndex> index;
    {
        std::lock_guard lock(indexLock_);
        index = index_;
    }
    if (!index || index->of != item.menus) {
        // A new rule list since the last batch: index it once, first rule of a name (in list order) first.
        auto fresh = std::make_shared<TitleIndex>();
        fresh->of = item.menus;
        for (const auto& rule : item.menus->rules())
            fresh->titleByName.emplace(lowerAscii(rule.name), rule.title);
        std::lock_guard lock(indexLock_);
        index_ = fresh;
        index = std::move(fresh);
    }
    auto it = index->titleByName.find(lowerAscii(ruleKey(item.route.empty() ? item.path : item.route)));
    return it == index->titleByName.end() ? std::string() : it->second;
}

OperLogRow OperLogService::buildRow(const SysOperLogAdd& item, const std::string& deptName,
                                    const std::string& place, const std::string& now) const {
    Json params = item.params.is_object() ? item.params : Json::object();
    std::string jsonResult;
    int64_t status = 0;
    if (auto it = params.find("apiReturnRes"); it != params.end()) {
        Json envelope = it->is_object() ? *it : Json::object();
        const Json* code = envelope.contains("code") ? &envelope["code"] : nullptr;
        int64_t codeValue = -1;
        if (code != nullptr && code->is_number_integer())
            codeValue = code->get<int64_t>();
        else if (code != nullptr && code->is_string())
            codeValue = frame::parseInt64(code->get<std::string>()).value_or(-1);
        status = codeValue == 0 ? 1 : 0;
        envelope.erase("data");
        jsonResult = fitJson(sortedKeys(envelope), kTextBytes);
        params.erase(it);
    }
    std::string operUrl = item.path;
    if (const std::string query = withoutSecretItems(item.rawQuery); !query.empty()) operUrl += "?" + query;
    OperLogRow row;
    row.values = {fit(titleOf(item), kVarchar),
                  fit(item.path, kVarchar),
                  fit(item.method, kVarchar),
                  item.operatorType,
                  fit(item.user.userName, kVarchar),
                  fit(deptName, kVarchar),
                  fit(operUrl, kUrlChars),
                  fit(item.clientIp, kVarchar),
                  fit(place, kVarchar),
                  fitJson(withoutSecrets(params), kTextBytes),
                  jsonResult,
                  status,
                  now};
    return row;
}

namespace {

/// Inserts `rows` rows of `values` and adds them to the log's hourly counts, in one transaction committed
/// through `commit`.
void writeCounted(store::Conn& conn, size_t rows, const std::vector<store::Value>& values,
                  const LogCommit& commit) {
    const size_t width = OperLogService::rowColumns().size();
    HourCounts counts;
    for (size_t r = 0; r < rows; ++r)
        LogCounts::note(counts, store::asText(values[(r + 1) * width - 1]).value_or(""));
    store::Tx tx(conn);
    conn.exec(insertSql(rows), values);
    operLogCounts().added(tx, counts);
    commit([&tx] { tx.commit(); });
}

}  // namespace

Json OperLogService::draftOf(const SysOperLogAdd& item) const {
    const OperLogRow row =
        buildRow(item, std::string(), std::string(), item.time.empty() ? frame::nowDateTime() : item.time);
    Json draft = Json::array();
    for (const auto& value : row.values) draft.push_back(toDraft(value));
    draft.push_back(item.user.deptId);
    return draft;
}

void OperLogService::insertDrafts(const std::vector<Json>& drafts, const LogCommit& commit) {
    if (drafts.empty()) return;
    // Departments of the callers, in one read; places of their addresses, mostly from the cache.
    std::set<uint64_t> distinct;
    std::vector<std::string> addresses;
    addresses.reserve(drafts.size());
    for (const auto& draft : drafts) {
        distinct.insert(draft.at(kDraftDeptId).get<uint64_t>());
        addresses.push_back(draft.at(kDraftIp).get<std::string>());
    }
    const std::vector<uint64_t> deptIds(distinct.begin(), distinct.end());
    const std::unordered_map<uint64_t, std::string> deptNames = depts_.namesOf(deptIds);
    const auto places = places_->lookup(addresses);

    const size_t width = rowColumns().size();
    std::vector<store::Value> values;
    values.reserve(drafts.size() * width);
    for (const auto& draft : drafts) {
        for (size_t i = 0; i < width; ++i) {
            if (i == kDraftDept) {
                auto dept = deptNames.find(draft.at(kDraftDeptId).get<uint64_t>());
                values.emplace_back(fit(dept == deptNames.end() ? std::string() : dept->second, kVarchar));
            } else if (i == kDraftPlace) {
                auto place = places.find(draft.at(kDraftIp).get<std::string>());
                values.emplace_back(fit(place == places.end() ? std::string() : place->second, kVarchar));
            } else {
                values.push_back(fromDraft(draft.at(i)));
            }
        }
    }
    inserting_.acquire();
    struct Release {
        std::counting_semaphore<64>& slots;
        ~Release() { slots.release(); }
    } release{inserting_};
    // The rows and their hourly counts, in one transaction.
    auto conn = connection();
    writeCounted(*conn, drafts.size(), values, commit);
}

}  // namespace velmo::audit
