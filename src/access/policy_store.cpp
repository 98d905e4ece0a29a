/*
 * Keeps the policy and grouping lines of casbin_rule in memory for fast access checks and changes
 * them together with the table. The adapter turns lines into rows and back, the store holds the
 * indexed copy behind a shared mutex, and a policy transaction writes through its own connection
 * and refreshes the touched lines after its commit. The enforcer builds the store on first use,
 * once the model file has been checked, and compares a shared counter on later uses to reload
 * after another process's change. Connections are taken before the store's lock.
 */
#include "access/policy_store.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "access/casbin_rule_dao.hpp"
#include "cache/shared_state.hpp"
#include "frame/config.hpp"
#include "frame/log.hpp"
#include "store/db_error.hpp"
#include "store/query.hpp"
#include "store/tx.hpp"

namespace velmo::access {

namespace {

constexpr std::string_view kFieldSeparator = ", ";
constexpr std::array<std::string_view, kMaxLineFields> kFieldColumns = {
    kCasbinRuleColumns.v0, kCasbinRuleColumns.v1, kCasbinRuleColumns.v2,
    kCasbinRuleColumns.v3, kCasbinRuleColumns.v4, kCasbinRuleColumns.v5};

/// The membership key of a line: each field with its length in front, so that no two different lines
/// share a key whatever their fields contain.
std::string memberKey(const LineFields& fields) {
    // The lines {"1", "23"} and {"12", "3"} would both join to "123"; with the lengths in front
    // they become "1:12:23" and "2:121:3".
    std::string key;
    for (const auto& f : fields) {
        key += std::to_string(f.size());
        key += ':';
        key += f;
    }
    return key;
}

/// The row of a line: ptype = kind, v0 onwards the fields, every other field an empty text.
store::Data rowData(std::string_view kind, const LineFields& fields) {
    // Columns beyond the given fields are written as empty text, not left out, because hasRow()
    // compares all of them. A grouping line of two fields therefore fills v0 and v1 and sets v2 to
    // v5 to "".
    if (fields.size() > kMaxLineFields) {
        throw std::invalid_argument("a line has at most " + std::to_string(kMaxLineFields) + " fields");
    }
    store::Data data;
    data.set(kCasbinRuleColumns.ptype, kind);
    for (size_t i = 0; i < kMaxLineFields; ++i) {
        data.set(kFieldColumns[i], i < fields.size() ? fields[i] : std::string());
    }
    return data;
}

}  // namespace

// Joins the non-empty columns with the separator and splits the text again, so the result depends
// on the text and not on the column borders. A row p, "3", "", "x" gives kind "p" and fields {"3",
// "x"}; a column holding "a, b" gives two fields.
KindLine lineOfRow(const CasbinRule& row) {
    std::string text = row.ptype;
    for (const std::string* v : {&row.v0, &row.v1, &row.v2, &row.v3, &row.v4, &row.v5}) {
        if (v->empty()) continue;
        text += kFieldSeparator;
        text += *v;
    }
    KindLine line;
    size_t start = 0;
    bool first = true;
    while (true) {
        // The last part has no separator after it: it runs to the end of the text and ends the
        // loop. Even a row of empty columns thus yields one part, an empty kind.
        const size_t at = text.find(kFieldSeparator, start);
        std::string part = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (first) {
            line.kind = std::move(part);
            first = false;
        } else {
            line.fields.push_back(std::move(part));
        }
        if (at == std::string::npos) break;
        start = at + kFieldSeparator.size();
    }
    return line;
}

// ---- CasbinRuleAdapter ----

std::vector<KindLine> CasbinRuleAdapter::loadPolicy() const {
    std::vector<KindLine> out;
    for (const CasbinRule& row : casbinRuleDao().all()) out.push_back(lineOfRow(row));
    return out;
}

std::vector<LineFields> CasbinRuleAdapter::loadByFirst(store::Conn& conn, std::string_view kind,
                                                       std::string_view first) const {
    const auto& dao = casbinRuleDao();
    std::vector<LineFields> out;
    for (const CasbinRule& row :
         dao.all(conn,
                 dao.query().whereEq(kCasbinRuleColumns.ptype, kind).whereEq(kCasbinRuleColumns.v0, first))) {
        out.push_back(lineOfRow(row).fields);
    }
    return out;
}

// Compares the kind and all six field columns, the padded empty ones included, so the line {"5",
// "2"} is not taken as present when only a row "5", "2", "x" exists.
bool CasbinRuleAdapter::hasRow(store::Conn& conn, std::string_view kind, const LineFields& fields) const {
    store::Query q = casbinRuleDao().query();
    for (const auto& item : rowData(kind, fields)) q = q.whereEq(item.column, item.value);
    return q.fields({kCasbinRuleColumns.ptype}).limit(1).one(conn).has_value();
}

// Takes a connection of its own; the overload with a connection lets the caller's transaction or
// lock order decide which one is used.
void CasbinRuleAdapter::addPolicy(std::string_view kind, const LineFields& fields) const {
    auto handle = store::db().acquire();
    addPolicy(*handle, kind, fields);
}

void CasbinRuleAdapter::addPolicy(store::Conn& conn, std::string_view kind, const LineFields& fields) const {
    casbinRuleDao().query().insert(conn, rowData(kind, fields));
}

uint64_t CasbinRuleAdapter::removeFilteredPolicy(std::string_view kind, size_t fieldIndex,
                                                 const LineFields& values) const {
    auto handle = store::db().acquire();
    return removeFilteredPolicy(*handle, kind, fieldIndex, values);
}

// An empty value is a wildcard for its column: fieldIndex 1 with {"", "x"} deletes the rows of
// this kind whose v2 is "x". With no non-empty value only the kind is left as a condition, so
// callers that mean one group must reject an empty value first.
uint64_t CasbinRuleAdapter::removeFilteredPolicy(store::Conn& conn, std::string_view kind, size_t fieldIndex,
                                                 const LineFields& values) const {
    // Keeps fieldIndex + i inside the six entries of kFieldColumns in the loop below.
    if (fieldIndex + values.size() > kMaxLineFields) {
        throw std::invalid_argument("a filter reaches beyond the last field column");
    }
    store::Query q = casbinRuleDao().query().whereEq(kCasbinRuleColumns.ptype, kind);
    for (size_t i = 0; i < values.size(); ++i) {
        if (!values[i].empty()) q = q.whereEq(kFieldColumns[fieldIndex + i], values[i]);
    }
    return q.remove(conn);
}

uint64_t CasbinRuleAdapter::removePolicy(std::string_view kind, const LineFields& fields) const {
    return removeFilteredPolicy(kind, 0, fields);
}

// All lines go through one transaction, committed only after the last insert, so a line with too
// many fields throws before anything is committed.
void CasbinRuleAdapter::savePolicy(const std::vector<KindLine>& lines) const {
    store::Tx tx;
    for (const auto& line : lines) casbinRuleDao().query().insert(tx, rowData(line.kind, line.fields));
    tx.commit();
}

// ---- PolicyStore ----

void PolicyStore::Lines::append(LineFields fields) {
    // The table may hold the same line more than once, so members counts copies instead of only
    // noting presence. The fields are moved last because the key and the first-field index still
    // need them.
    ++members[memberKey(fields)];
    if (!fields.empty()) byFirst[fields.front()].push_back(fields);
    list.push_back(std::move(fields));
}

PolicyStore::PolicyStore(CasbinRuleAdapter adapter) : adapter_(std::move(adapter)) {}

// The table is read into a local map before the lock is taken. Readers wait only for the swap, and
// a failed read leaves the previous lines in place.
void PolicyStore::load() {
    Kinds loaded;
    for (auto& line : adapter_.loadPolicy()) loaded[line.kind].append(std::move(line.fields));
    std::unique_lock lock(mutex_);
    kinds_ = std::move(loaded);
}

// The caller must hold the lock, shared or exclusive, for as long as it uses the returned pointer;
// the same goes for contains().
const PolicyStore::Lines* PolicyStore::find(std::string_view kind) const {
    auto it = kinds_.find(kind);
    return it == kinds_.end() ? nullptr : &it->second;
}

bool PolicyStore::contains(std::string_view kind, const LineFields& fields) const {
    const Lines* lines = find(kind);
    return lines != nullptr && lines->members.count(memberKey(fields)) != 0;
}

// The connection is taken before the lock, never while holding it: a transaction's commit holds its
// connection while it waits for the lock (refreshByFirst), so the other order could hold the lock waiting
// for a connection that only the lock's waiter can give back.

bool PolicyStore::addLine(std::string_view kind, const LineFields& fields) {
    // Returns false, without touching the table, when memory already holds the line.
    auto handle = store::db().acquire();
    std::unique_lock lock(mutex_);
    if (contains(kind, fields)) return false;
    // The row goes first and the lock is held across it, so memory and table change together or not at all.
    adapter_.addPolicy(*handle, kind, fields);
    auto it = kinds_.find(kind);
    if (it == kinds_.end()) it = kinds_.emplace(std::string(kind), Lines{}).first;
    it->second.append(fields);
    // The lock is released before the change callback runs, so readers do not wait while it
    // updates the shared counter.
    lock.unlock();
    changed();
    return true;
}

// Deletes in the table first, so a failed delete leaves memory as it was. The result counts the
// lines dropped from memory, not the rows deleted. An empty first field is refused because the
// adapter would treat it as a wildcard and delete the whole kind.
size_t PolicyStore::removeLinesByFirst(std::string_view kind, const std::string& first) {
    if (first.empty()) throw std::invalid_argument("removing lines needs a non-empty first field");
    auto handle = store::db().acquire();
    std::unique_lock lock(mutex_);
    adapter_.removeFilteredPolicy(*handle, kind, 0, {first});
    const size_t removed = forgetByFirst(kind, first);
    lock.unlock();
    changed();
    return removed;
}

// Reads inside the lock, so no other change through this store can slip in between reading the
// rows and replacing the lines in memory.
void PolicyStore::refreshByFirst(store::Conn& conn, std::string_view kind, const std::string& first) {
    std::unique_lock lock(mutex_);
    std::vector<LineFields> rows;
    try {
        rows = adapter_.loadByFirst(conn, kind, first);
    } catch (...) {
        // After a failed read it is unknown which lines still exist. Dropping them means a revoked
        // grant does not live on in memory, at the price of denying valid ones until they are read
        // again.
        forgetByFirst(kind, first);
        throw;
    }
    forgetByFirst(kind, first);
    auto it = kinds_.find(kind);
    if (it == kinds_.end()) it = kinds_.emplace(std::string(kind), Lines{}).first;
    for (auto& fields : rows) it->second.append(std::move(fields));
}

// The caller must hold the exclusive lock. The list, the member counts and the first-field index
// are cut together, since lookups use them separately and have to agree.
size_t PolicyStore::forgetByFirst(std::string_view kind, const std::string& first) {
    auto it = kinds_.find(kind);
    if (it == kinds_.end()) return 0;
    Lines& lines = it->second;
    const size_t before = lines.list.size();
    std::erase_if(lines.list, [&](const LineFields& f) {
        if (f.empty() || f.front() != first) return false;
        auto m = lines.members.find(memberKey(f));
        // Each removed copy lowers the count by one, so a line stored twice goes from 2 to 1 to 0
        // and its key disappears with the last copy.
        if (m != lines.members.end() && --m->second == 0) lines.members.erase(m);
        return true;
    });
    lines.byFirst.erase(first);
    return before - lines.list.size();
}

// Returns a copy, because a reference into the index could change as soon as the lock is released.
std::vector<LineFields> PolicyStore::linesByFirst(std::string_view kind, std::string_view first) const {
    std::shared_lock lock(mutex_);
    const Lines* lines = find(kind);
    if (lines == nullptr) return {};
    auto it = lines->byFirst.find(std::string(first));
    return it == lines->byFirst.end() ? std::vector<LineFields>{} : it->second;
}

bool PolicyStore::hasLine(std::string_view kind, const LineFields& fields) const {
    std::shared_lock lock(mutex_);
    return contains(kind, fields);
}

std::vector<LineFields> PolicyStore::lines(std::string_view kind) const {
    std::shared_lock lock(mutex_);
    const Lines* lines = find(kind);
    return lines == nullptr ? std::vector<LineFields>{} : lines->list;
}

// A grant is the line {role, rule, kActionAll}. hasPolicy() and anyRoleHolds() look up exactly
// these three fields, so the shape has to change in all of them together. Granting twice changes
// nothing.
void PolicyStore::addPolicy(const std::string& roleId, const std::string& ruleId) {
    addLine(kPolicyKind, {roleId, ruleId, std::string(kActionAll)});
}

void PolicyStore::removePoliciesOf(const std::string& roleId) { removeLinesByFirst(kPolicyKind, roleId); }

std::vector<std::vector<std::string>> PolicyStore::policiesOf(const std::string& roleId) const {
    return linesByFirst(kPolicyKind, roleId);
}

bool PolicyStore::hasPolicy(const std::string& roleId, const std::string& ruleId) const {
    return hasLine(kPolicyKind, {roleId, ruleId, std::string(kActionAll)});
}

void PolicyStore::addGrouping(const std::string& userId, const std::string& roleId) {
    addLine(kGroupingKind, {userId, roleId});
}

void PolicyStore::removeGroupingsOf(const std::string& userId) { removeLinesByFirst(kGroupingKind, userId); }

std::vector<std::vector<std::string>> PolicyStore::groupingsOf(const std::string& userId) const {
    return linesByFirst(kGroupingKind, userId);
}

// One shared lock covers both lookups, so groupings and grants come from the same state. hasRoles
// lets the caller tell a user without roles from one whose roles lack the rule. Only the user's
// direct groupings count; roles grouped under other roles are not followed.
bool PolicyStore::anyRoleHolds(const std::string& userId, const std::string& ruleId, bool& hasRoles) const {
    std::shared_lock lock(mutex_);
    hasRoles = false;
    const Lines* groupings = find(kGroupingKind);
    if (groupings == nullptr) return false;
    auto roles = groupings->byFirst.find(userId);
    if (roles == groupings->byFirst.end() || roles->second.empty()) return false;
    hasRoles = true;
    // The line is reused and only its role changes: for user "5" with roles "2" and "3" and rule
    // "17", it asks for {"2", "17", ...} and then {"3", "17", ...}, stopping at the first hit.
    LineFields wanted{std::string(), ruleId, std::string(kActionAll)};
    for (const LineFields& g : roles->second) {
        // A grouping row with only its first field filled names no role, and g[1] would not exist.
        if (g.size() < 2) continue;
        wanted[0] = g[1];
        if (contains(kPolicyKind, wanted)) return true;
    }
    return false;
}

// ---- PolicyTx ----

PolicyTx::PolicyTx(PolicyStore& store, store::Tx& tx) : store_(store), tx_(tx) {}

// Looks for the line in the table through the transaction, not in memory, which does not see
// uncommitted changes. Removing a role's lines and adding the same ones again in one transaction
// therefore inserts them anew.
bool PolicyTx::addLine(std::string_view kind, const LineFields& fields) {
    if (fields.empty() || fields.front().empty()) throw std::invalid_argument("a line needs a first field");
    const auto& adapter = store_.adapter_;
    if (adapter.hasRow(tx_, kind, fields)) return false;
    adapter.addPolicy(tx_, kind, fields);
    touch(kind, fields.front());
    return true;
}

void PolicyTx::removeLinesByFirst(std::string_view kind, const std::string& first) {
    if (first.empty()) throw std::invalid_argument("removing lines needs a non-empty first field");
    store_.adapter_.removeFilteredPolicy(tx_, kind, 0, {first});
    // Recorded even when no row was deleted; the refresh after the commit then simply reads the
    // group again.
    touch(kind, first);
}

void PolicyTx::addPolicy(const std::string& roleId, const std::string& ruleId) {
    addLine(kPolicyKind, {roleId, ruleId, std::string(kActionAll)});
}

void PolicyTx::removePoliciesOf(const std::string& roleId) { removeLinesByFirst(kPolicyKind, roleId); }

void PolicyTx::addGrouping(const std::string& userId, const std::string& roleId) {
    addLine(kGroupingKind, {userId, roleId});
}

void PolicyTx::removeGroupingsOf(const std::string& userId) { removeLinesByFirst(kGroupingKind, userId); }

// Keeps each pair of kind and first field once, so granting 50 rules to one role costs one refresh
// after the commit, not 50.
void PolicyTx::touch(std::string_view kind, const std::string& first) {
    for (const auto& [k, f] : touched_) {
        if (k == kind && f == first) return;
    }
    touched_.emplace_back(std::string(kind), first);
}

// Memory is left alone until the commit has succeeded; if it throws, no line is refreshed and no
// change is announced.
void PolicyTx::commit() {
    tx_.commit();
    // The connection is out of its transaction now, so each read sees the latest committed rows.
    for (const auto& [kind, first] : touched_) {
        // The commit can no longer be undone, so a failed refresh is logged instead of thrown, and
        // the remaining groups are still refreshed.
        try {
            store_.refreshByFirst(tx_.conn(), kind, first);
        } catch (const std::exception& e) {
            VLOG_ERROR(
                "policy lines {} {} cannot be read back after a commit; memory holds none of them "
                "until their next change: {}",
                kind, first, e.what());
        }
    }
    // One announcement covers the whole transaction. It is made even after a failed refresh, since
    // the table has changed for other processes either way.
    if (!touched_.empty()) store_.changed();
    touched_.clear();
}

// ---- the model file ----

namespace {

std::string_view trim(std::string_view s) {
    // Counting '\r' as blank lets files with Windows line ends parse like any other. The result is
    // a view into the given text and must not outlive it.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Accepts ASCII letters, digits, "_" and "." whatever the locale; an empty text is not a token.
bool isToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.';
    });
}

/// The declared field names of `value` ("sub, obj, act"), or nullopt when one of them is not a name.
std::optional<std::vector<std::string>> fieldNames(std::string_view value) {
    std::vector<std::string> names;
    size_t start = 0;
    while (true) {
        const size_t comma = value.find(',', start);
        std::string_view part =
            trim(value.substr(start, comma == std::string_view::npos ? value.npos : comma - start));
        // An empty part fails here too, so "sub, obj," is rejected because of what follows its
        // last comma.
        if (!isToken(part)) return std::nullopt;
        names.emplace_back(part);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return names;
}

/// The file's whole text, or the reason it cannot be had.
std::optional<std::string> readWholeFile(const std::string& path, std::string& text) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Checked first because on Linux opening a directory for reading can succeed and fail only at
    // the read. A missing path raises no error here and is reported by the open below.
    if (fs::is_directory(path, ec)) return "是目录而不是文件";
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string(std::strerror(errno));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // An empty file passes with an empty text: inserting no characters marks the buffer as failed,
    // not the input stream.
    if (in.bad()) return "读取失败";
    text = buffer.str();
    return std::nullopt;
}

}  // namespace

// Only checks the model and returns the first problem found, or nullopt; nothing parsed is kept.
// The matching itself is coded in the store, so beyond the syntax just the shape of the two line
// kinds it relies on is verified.
std::optional<std::string> modelTextError(std::string_view text) {
    // section -> key -> value, from "[section]" headers and "key = value" lines; "#" starts a comment line.
    std::map<std::string, std::map<std::string, std::string>, std::less<>> sections;
    std::string current;
    bool inSection = false;
    size_t lineNo = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        std::string_view line = trim(text.substr(start, end == text.npos ? text.npos : end - start));
        // Moving start past size() ends the loop after the last line. A text ending in a newline
        // gives one more, empty line, which is skipped.
        start = end == text.npos ? text.size() + 1 : end + 1;
        ++lineNo;
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        const std::string where = "第 " + std::to_string(lineNo) + " 行";
        if (line.front() == '[') {
            // A lone "[" already fails the test of its last character, so size() - 2 is never
            // computed for a one-character line.
            if (line.back() != ']' || !isToken(trim(line.substr(1, line.size() - 2)))) {
                return where + "不是有效的节名";
            }
            current = std::string(trim(line.substr(1, line.size() - 2)));
            if (sections.count(current)) return where + "重复声明了节 [" + current + "]";
            // Creates the section even if no key follows, so that a second header of the same name
            // is noticed.
            sections[current];
            inSection = true;
            continue;
        }
        // Splits at the first "=" only, so "m = a == b" gives the key "m" and the value "a == b".
        const size_t eq = line.find('=');
        if (!inSection) return where + "不在任何节内";
        if (eq == line.npos) return where + "不是“键 = 值”的形式";
        std::string key(trim(line.substr(0, eq)));
        std::string value(trim(line.substr(eq + 1)));
        if (!isToken(key) || value.empty()) return where + "不是“键 = 值”的形式";
        auto& keys = sections[current];
        if (keys.count(key)) return where + "重复声明了 " + key;
        keys.emplace(std::move(key), std::move(value));
    }

    struct Wanted {
        const char* section;
        const char* key;
        size_t fields;
    };
    // Grants are stored as three fields and groupings as two, so the model has to declare as many.
    // The names themselves are free; only their number counts.
    for (const Wanted& w : {Wanted{"policy_definition", "p", 3}, Wanted{"role_definition", "g", 2}}) {
        auto s = sections.find(w.section);
        if (s == sections.end() || !s->second.count(w.key)) {
            return std::string("缺少 [") + w.section + "] 中的 " + w.key;
        }
        auto names = fieldNames(s->second.at(w.key));
        if (!names) return std::string("[") + w.section + "] 中 " + w.key + " 的字段名无效";
        if (names->size() != w.fields) {
            return std::string("[") + w.section + "] 中 " + w.key + " 应有 " + std::to_string(w.fields) +
                   " 个字段，实有 " + std::to_string(names->size()) + " 个";
        }
    }
    return std::nullopt;
}

// ---- Enforcer ----

Enforcer::Enforcer(const frame::Config& config)
    : Enforcer(config.getString("enforcer.modelFile"), config.getString("enforcer.policyFile")) {}

// Reads no file and no table; a wrong path shows up only at the first get().
Enforcer::Enforcer(std::string modelFile, std::string policyFile)
    : modelFile_(std::move(modelFile)), policyFile_(std::move(policyFile)) {}

// The first call builds the store while concurrent callers wait. On failure it returns null and
// sets error, and each later call gives the same answer; on success error is left untouched.
PolicyStore* Enforcer::get(std::string& error) {
    // call_once would run a throwing build again on the next call; build() therefore never throws, and a
    // failure is remembered like a success.
    std::call_once(once_, [this] { build(); });
    if (!store_) {
        error = error_;
        return nullptr;
    }
    if (counter_ != nullptr) reloadIfChangedElsewhere();
    return store_.get();
}

void Enforcer::reloadIfChangedElsewhere() {
    int64_t count = 0;
    try {
        count = counter_->read();
    } catch (const std::exception& e) {
        // Without Redis no token is accepted either; the lines in memory are the best there is.
        VLOG_WARN("policy changes of other processes cannot be read: {}", e.what());
        return;
    }
    // Tests for a difference, not for a greater value, so a counter that was reset to a lower
    // number also leads to a reload.
    if (count == loadedAt_.load()) return;
    std::lock_guard lock(reloadLock_);
    if (count == loadedAt_.load()) return;  // another request reloaded meanwhile
    try {
        // The count is read before the table: a change counted later is seen by the next get().
        store_->load();
        loadedAt_.store(count);
    } catch (const std::exception& e) {
        // loadedAt_ keeps its old value, so the next get() tries the reload again; until then the
        // lines in memory go on being used.
        VLOG_ERROR("policy lines cannot be read again after a change by another process: {}", e.what());
    }
}

// With loadedAt_ at 7, a bump to 8 moves it to 8 and spares a reload. If another process took 8
// first, this bump gives 9, the expected 8 does not match 7, and the next get() reloads.
void Enforcer::countOwnChange() {
    try {
        const int64_t count = counter_->bump();
        // Memory already holds this change; it holds all others only when none came between.
        int64_t expected = count - 1;
        loadedAt_.compare_exchange_strong(expected, count);
    } catch (const std::exception& e) {
        // The change is already in the table and in memory here, so failing to announce it does
        // not fail the operation that made it.
        VLOG_ERROR("other processes cannot be told of a policy change: {}", e.what());
    }
}

// Checks the settings, the model file and the policy file before reading the table. Each failure
// stores its reason in error_ and leaves store_ null, which is how get() recognises it.
void Enforcer::build() {
    constexpr std::string_view kUnavailable = "权限策略不可用：";
    auto fail = [&](std::string why) {
        error_ = std::string(kUnavailable) + why;
        VLOG_ERROR("policy store cannot be built: {}", error_);
    };
    try {
        if (modelFile_.empty()) return fail("未设置 enforcer.modelFile");
        if (policyFile_.empty()) return fail("未设置 enforcer.policyFile");
        std::string model;
        if (auto why = readWholeFile(modelFile_, model))
            return fail("无法读取模型文件 " + modelFile_ + "（" + *why + "）");
        if (auto why = modelTextError(model)) return fail("模型文件 " + modelFile_ + " 有误：" + *why);
        // The policy file must be readable, but its lines are never used: the table is the only source.
        std::string ignored;
        if (auto why = readWholeFile(policyFile_, ignored)) {
            return fail("无法读取策略文件 " + policyFile_ + "（" + *why + "）");
        }
        auto store = std::make_unique<PolicyStore>();
        if (counter_ != nullptr) {
            // Registered before the store is published, so the first change made through it is
            // already counted.
            store->onChange([this] { countOwnChange(); });
            // Read before the table; unreadable, the first get() reads both again.
            try {
                loadedAt_.store(counter_->read());
            } catch (const std::exception&) {
                loadedAt_.store(-1);
            }
        }
        try {
            store->load();
        } catch (const store::DbError& e) {
            // The database's own message goes to the log only; callers of get() receive a fixed
            // text.
            VLOG_ERROR("casbin_rule cannot be read: {}", e.what());
            return fail("读取策略表失败");
        }
        // Published only after a complete load, so get() never hands out a store without its
        // lines.
        store_ = std::move(store);
    } catch (const std::exception& e) {
        store_.reset();
        fail(e.what());
    }
}

}  // namespace velmo::access
