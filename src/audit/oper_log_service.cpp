#include "audit/oper_log_service.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <unordered_set>

#include "access/auth_rule_service.hpp"
#include "audit/oper_log_dao.hpp"
#include "frame/api_error.hpp"
#include "frame/config.hpp"
#include "frame/log.hpp"
#include "frame/metrics.hpp"
#include "frame/params.hpp"
#include "frame/request.hpp"
#include "frame/time_util.hpp"
#include "org/dept_dao.hpp"
#include "store/db_pool.hpp"
#include "store/service_error.hpp"

namespace velmo::audit {

namespace {

/// The operation log's own figures; its queue depth and rows written are read at each scrape.
struct OperLogFigures {
    frame::metrics::Histogram& batchTime = frame::metrics::Registry::process().histogram(
        "velmo_oplog_batch_seconds", "Time to build and insert one operation-log batch.");
    frame::metrics::Counter& lost = frame::metrics::Registry::process().counter(
        "velmo_oplog_rows_dropped_total", "Operation-log rows that could not be written.");
};

OperLogFigures& operLogFigures() {
    static OperLogFigures figures;
    return figures;
}

constexpr size_t kVarchar = 255;      // characters of the short text columns
constexpr size_t kUrlChars = 1000;    // characters of oper_url
constexpr size_t kTextBytes = 65535;  // bytes of a TEXT column

/// Length of the valid UTF-8 sequence starting at s[i], or 0 when none starts there.
size_t utf8Length(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    if (c < 0x80) return 1;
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
        if (out.size() + piece.size() > maxBytes) break;
        out += piece;
        i += n == 0 ? 1 : n;
        ++chars;
    }
    return out;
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

bool isSecretName(std::string_view name, std::initializer_list<std::string_view> secrets) {
    const std::string normalized = frame::normalizeParamName(name);
    return std::any_of(secrets.begin(), secrets.end(),
                       [&](std::string_view s) { return normalized == frame::normalizeParamName(s); });
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

/// The path as rule names are written: without leading "/" and white space.
std::string_view ruleKey(std::string_view path) {
    while (!path.empty() && (path.front() == '/' || std::isspace(static_cast<unsigned char>(path.front()))))
        path.remove_prefix(1);
    return path;
}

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
        std::string name = frame::urlDecode(item.substr(0, item.find('=')), true);
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) name.resize(name.size() - 2);
        if (isSecretParam(name)) continue;
        if (!out.empty()) out += '&';
        out += item;
    }
    return out;
}

}  // namespace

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
    s.location = frame::IpLocationSettings::fromConfig(config);
    return s;
}

namespace {

std::unique_ptr<store::DbPool> ownPool(const OperLogSettings& settings) {
    if (!settings.database) return nullptr;
    store::DbSettings db = *settings.database;
    db.poolSize = static_cast<int>(settings.inserts);
    return std::make_unique<store::DbPool>(std::move(db));
}

}  // namespace

store::DbPool::Handle OperLogService::connection() {
    return inserts_ ? inserts_->acquire() : store::db().acquire();
}

struct OperLogService::TitleIndex {
    std::shared_ptr<const access::RuleSnapshot> of;
    std::unordered_map<std::string, std::string> titleByName;  ///< lower-case name -> title of its first rule
};

OperLogService::OperLogService(OperLogSettings settings)
    : places_(settings.location),
      inserting_(static_cast<std::ptrdiff_t>(settings.inserts)),
      inserts_(ownPool(settings)),
      queue_(
          settings.queueLimit, settings.writers, settings.maxBatch,
          [this](std::vector<SysOperLogAdd>& batch) {
              const auto started = std::chrono::steady_clock::now();
              writeBatch(batch);
              operLogFigures().batchTime.observe(std::chrono::steady_clock::now() - started);
          },
          settings.linger) {}

void OperLogService::invoke(SysOperLogAdd item) { queue_.push(std::move(item)); }

void OperLogService::waitIdle() { queue_.waitIdle(); }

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
        jsonResult = frame::encodeJson(sortedKeys(envelope));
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
                  fit(frame::encodeJson(withoutSecrets(params)), SIZE_MAX, kTextBytes),
                  fit(jsonResult, SIZE_MAX, kTextBytes),
                  status,
                  now};
    return row;
}

void OperLogService::writeBatch(std::vector<SysOperLogAdd>& batch) {
    // Departments of the callers, in one read.
    std::vector<uint64_t> deptIds;
    {
        std::set<uint64_t> distinct;
        for (const auto& item : batch) distinct.insert(item.user.deptId);
        deptIds.assign(distinct.begin(), distinct.end());
    }
    std::unordered_map<uint64_t, std::string> deptNames;
    try {
        const auto& dc = org::kSysDeptColumns;
        for (const auto& row :
             org::sysDeptDao().query().whereIn(dc.deptId, deptIds).fields({dc.deptId, dc.deptName}).all()) {
            deptNames[row.getU64(dc.deptId).value_or(0)] = row.getText(dc.deptName).value_or("");
        }
    } catch (const std::exception& e) {
        // Without the departments the rows cannot be built; they are given up, as a single one would be.
        operLogFigures().lost.inc(batch.size());
        VLOG_ERROR("operation log: departments unreadable, {} rows not written: {}", batch.size(), e.what());
        return;
    }
    std::vector<std::string> addresses;
    addresses.reserve(batch.size());
    for (const auto& item : batch) addresses.push_back(item.clientIp);
    const auto places = places_.lookup(addresses);

    const std::string now = frame::nowDateTime();
    std::vector<OperLogRow> rows;
    rows.reserve(batch.size());
    for (const auto& item : batch) {
        auto dept = deptNames.find(item.user.deptId);
        auto place = places.find(item.clientIp);
        rows.push_back(buildRow(item, dept == deptNames.end() ? std::string() : dept->second,
                                place == places.end() ? std::string() : place->second, now));
    }
    // The calls are not needed any more: freed before the insert, which may wait for its turn.
    std::vector<SysOperLogAdd>().swap(batch);
    insertRows(std::move(rows));
}

void OperLogService::insertRows(std::vector<OperLogRow> rows) {
    if (rows.empty()) return;
    const size_t width = rowColumns().size();
    const size_t count = rows.size();
    std::vector<store::Value> values;
    values.reserve(count * width);
    for (auto& row : rows) std::move(row.values.begin(), row.values.end(), std::back_inserter(values));
    std::vector<OperLogRow>().swap(rows);
    inserting_.acquire();
    struct Release {
        std::counting_semaphore<64>& slots;
        ~Release() { slots.release(); }
    } release{inserting_};
    try {
        auto conn = connection();
        conn->exec(insertSql(count), values);
        rowsWritten_ += count;
        return;
    } catch (const std::exception& e) {
        if (count == 1) {
            operLogFigures().lost.inc();
            VLOG_ERROR("operation log row lost: {}", e.what());
            return;
        }
        VLOG_ERROR("operation log batch of {} rows refused, writing them one by one: {}", count, e.what());
    }
    // One bad row must not cost the others.
    size_t lost = 0;
    std::string lastError;
    for (size_t r = 0; r < count; ++r) {
        try {
            const std::vector<store::Value> row(
                values.begin() + static_cast<std::ptrdiff_t>(r * width),
                values.begin() + static_cast<std::ptrdiff_t>((r + 1) * width));
            auto conn = connection();
            conn->exec(insertSql(1), row);
            ++rowsWritten_;
        } catch (const std::exception& e) {
            ++lost;
            lastError = e.what();
        }
    }
    operLogFigures().lost.inc(lost);
    if (lost > 0) VLOG_ERROR("operation log: {} of {} rows lost: {}", lost, count, lastError);
}

store::Page<SysOperLog> OperLogService::listByPage(const SysOperLogSearchReq& req) const {
    const auto& dao = sysOperLogDao();
    const auto& c = kSysOperLogColumns;
    store::Query q = dao.query();
    if (!req.operName.empty()) q = q.whereLike(c.operName, store::likeContains(req.operName));
    if (!req.title.empty()) q = q.whereLike(c.title, store::likeContains(req.title));
    if (!req.requestMethod.empty()) q = q.whereEq(c.requestMethod, req.requestMethod);
    if (!req.status.empty()) q = q.whereEq(c.status, frame::parseInt64(req.status).value_or(0));
    q = store::withTimeRange(q, c.operTime, req.page);
    if (req.orderByColumn.empty()) {
        q = q.orderDesc(c.operId);
    } else {
        auto order = store::clientOrder(req.orderByColumn, req.isAsc, dao.table().columns());
        if (!order) throw frame::ApiError(std::string(store::kReadFailed), "operation log order refused");
        q = q.order(*order);
    }
    return store::readPage<SysOperLog>(q, req.page);
}

SysOperLog OperLogService::getById(int64_t id) const {
    if (id == 0) throw frame::ApiError("参数错误");
    auto row = store::orFail("获取操作日志失败", [&] { return sysOperLogDao().findOne(id); });
    if (!row) throw frame::ApiError("获取操作日志失败");
    return *row;
}

void OperLogService::deleteByIds(const std::vector<int64_t>& ids) const {
    if (ids.empty()) throw frame::ApiError("参数错误");
    store::orFail("删除失败",
                  [&] { sysOperLogDao().query().whereIn(kSysOperLogColumns.operId, ids).remove(); });
}

void OperLogService::clear() const {
    store::orFail("清除失败", [&] {
        store::db().acquire()->exec("TRUNCATE " + store::quoteIdent(sysOperLogDao().table().name()), {});
    });
}

}  // namespace velmo::audit
