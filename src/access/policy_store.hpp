#pragma once
// The policy store: which menu rules each role is granted (policy lines "p": role, rule, "All") and which
// roles each user has (grouping lines "g": user, role). All reads are served from memory; every change is
// written to casbin_rule first and reaches memory only when that write succeeded, so memory never holds a
// line the table lacks because of a failed write.
//
// A change that belongs to a caller's transaction (a role and its grants) goes through PolicyTx: its rows
// are written on the transaction's own connection, so no second pooled connection is taken while that one
// is held, and memory follows only once the transaction committed. A rolled-back change leaves neither a
// row nor a line.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "access/casbin_rule.hpp"

namespace velmo::frame {
class Config;
}
namespace velmo::store {
class Conn;
class Tx;
}  // namespace velmo::store

namespace velmo::cache {
class SharedCounter;
}

namespace velmo::access {

/// Kind of the policy lines (role, rule, "All").
inline constexpr std::string_view kPolicyKind = "p";
/// Kind of the grouping lines (user, role).
inline constexpr std::string_view kGroupingKind = "g";
/// The third field of every policy line.
inline constexpr std::string_view kActionAll = "All";
/// Most fields a line can have: the table has the columns v0 to v5.
inline constexpr size_t kMaxLineFields = 6;

/// The fields of one line, without its kind.
using LineFields = std::vector<std::string>;

/// One line with its kind, as the table holds it.
struct KindLine {
    std::string kind;
    LineFields fields;
};

/// The line a casbin_rule row stands for: the text "ptype, v0, ..." made of ptype and every non-empty
/// field, split again at ", ". An empty field between non-empty ones therefore closes the gap.
KindLine lineOfRow(const CasbinRule& row);

/// The store's link to casbin_rule. A statement runs on the connection it is given (a transaction's, so
/// that it joins it), or without one on a pooled connection of the default link of its own. Values are
/// always bound. Throws store::DbError.
class CasbinRuleAdapter {
  public:
    /// LoadPolicy: every row in the order the database returns them, each as its line (lineOfRow).
    std::vector<KindLine> loadPolicy() const;
    /// The lines of the rows of `kind` whose v0 is `first`, in the order the database returns them.
    std::vector<LineFields> loadByFirst(store::Conn& conn, std::string_view kind,
                                        std::string_view first) const;
    /// Whether a row holds exactly this line, as `conn` sees the table.
    bool hasRow(store::Conn& conn, std::string_view kind, const LineFields& fields) const;
    /// AddPolicy: inserts one row, ptype = kind, v0 onwards the fields, the rest empty texts. More than
    /// kMaxLineFields fields throw std::invalid_argument.
    void addPolicy(std::string_view kind, const LineFields& fields) const;
    void addPolicy(store::Conn& conn, std::string_view kind, const LineFields& fields) const;
    /// RemoveFilteredPolicy: deletes the rows of `kind` whose field fieldIndex + i equals values[i] for
    /// every non-empty values[i] (an empty value matches anything); returns the rows deleted.
    uint64_t removeFilteredPolicy(std::string_view kind, size_t fieldIndex, const LineFields& values) const;
    uint64_t removeFilteredPolicy(store::Conn& conn, std::string_view kind, size_t fieldIndex,
                                  const LineFields& values) const;
    /// RemovePolicy: deletes the rows of `kind` whose non-empty given fields all match; returns the rows
    /// deleted.
    uint64_t removePolicy(std::string_view kind, const LineFields& fields) const;
    /// SavePolicy: inserts one row per line (the table is not emptied first), all in one transaction.
    void savePolicy(const std::vector<KindLine>& lines) const;
};

/// The in-memory policy and grouping lines, written through to casbin_rule. Thread-safe (one shared_mutex).
class PolicyStore {
  public:
    /// An empty store writing through `adapter`; load() fills it from the table.
    explicit PolicyStore(CasbinRuleAdapter adapter = {});

    /// Replaces every line in memory by the rows of casbin_rule. Throws store::DbError (memory unchanged).
    void load();

    /// Adds (role, rule, "All"); a line already present is neither added nor an error. Throws on a table
    /// error.
    void addPolicy(const std::string& roleId, const std::string& ruleId);
    /// Removes every policy line whose first field is roleId. Throws on a table error (memory unchanged).
    void removePoliciesOf(const std::string& roleId);
    /// The policy lines of a role, each as its fields {role, rule, "All"}, in store order.
    std::vector<std::vector<std::string>> policiesOf(const std::string& roleId) const;
    /// True when the exact line (role, rule, "All") is present.
    bool hasPolicy(const std::string& roleId, const std::string& ruleId) const;
    /// Adds the grouping line (user, role); an existing one is not added again.
    void addGrouping(const std::string& userId, const std::string& roleId);
    /// Removes every grouping line of the user.
    void removeGroupingsOf(const std::string& userId);
    /// The grouping lines of a user, each as its fields {user, role}, in store order.
    std::vector<std::vector<std::string>> groupingsOf(const std::string& userId) const;
    /// `changed` is called after every change this process made to the lines (rows written, memory
    /// in line), so that other processes can learn of it. Set before the store is used.
    void onChange(std::function<void()> changed) { changed_ = std::move(changed); }

    /// Access check in one read-locked step: true when one of the user's roles (grouping lines, in order)
    /// holds (role, rule, "All"); `hasRoles` tells whether the user has any grouping line.
    bool anyRoleHolds(const std::string& userId, const std::string& ruleId, bool& hasRoles) const;

    /// Adds a line of `kind` unless the exact line is present; true when it was added. Throws
    /// store::DbError when the row cannot be written (memory unchanged).
    bool addLine(std::string_view kind, const LineFields& fields);
    /// Removes every line of `kind` whose first field is `first` (rows first, then memory); returns the
    /// lines removed from memory. An empty `first` throws std::invalid_argument: as a table filter it
    /// would match every row of the kind.
    size_t removeLinesByFirst(std::string_view kind, const std::string& first);
    /// Copies of the lines of `kind` whose first field is `first`, in store order.
    std::vector<LineFields> linesByFirst(std::string_view kind, std::string_view first) const;
    /// True when the exact line is present.
    bool hasLine(std::string_view kind, const LineFields& fields) const;
    /// Copies of every line of `kind`, in store order.
    std::vector<LineFields> lines(std::string_view kind) const;

  private:
    friend class PolicyTx;

    /// Under the write lock, replaces the lines of `kind` whose first field is `first` by the table's rows
    /// read on `conn` (which holds no open transaction): the others keep their places, the table's lines
    /// go to the end. Reading under the lock makes the last refresh see the last commit. When the read
    /// fails, those lines are dropped from memory and the error is thrown.
    void refreshByFirst(store::Conn& conn, std::string_view kind, const std::string& first);
    /// Removes the lines of `kind` whose first field is `first` from memory; the caller holds the lock.
    size_t forgetByFirst(std::string_view kind, const std::string& first);

    // The lines of one kind: the ordered list, the membership index (joined fields -> how many equal
    // lines, since duplicated rows load as they are) and, per first field, the lines in list order so
    // that the reads of the access check never walk the whole list.
    struct Lines {
        std::vector<LineFields> list;
        std::unordered_map<std::string, size_t> members;
        std::unordered_map<std::string, std::vector<LineFields>> byFirst;

        void append(LineFields fields);
    };
    using Kinds = std::map<std::string, Lines, std::less<>>;

    const Lines* find(std::string_view kind) const;
    bool contains(std::string_view kind, const LineFields& fields) const;

    void changed() const {
        if (changed_) changed_();
    }

    CasbinRuleAdapter adapter_;
    mutable std::shared_mutex mutex_;
    Kinds kinds_;
    std::function<void()> changed_;
};

/// Changes of the policy store that belong to a caller's transaction. Every statement runs on the
/// transaction's connection; memory is left alone until commit(), which commits the transaction and then
/// brings the lines of every first field this object touched to what the table holds. If the transaction
/// rolls back instead (commit() not called, or failing), neither rows nor lines change. Not thread-safe:
/// one object per transaction, used by the thread that runs it.
///
///     store::Tx tx;
///     PolicyTx policies(store, tx);
///     sysRoleDao().query().save(tx, row);
///     policies.removePoliciesOf(role);
///     policies.addPolicy(role, "3");
///     policies.commit();  // rows and lines together, or neither
class PolicyTx {
  public:
    /// Writes into `store` through `tx`; both must outlive this object, `tx` must be open.
    PolicyTx(PolicyStore& store, store::Tx& tx);

    /// Adds a line of `kind` unless the table, as the transaction sees it, already holds it; true when
    /// added. More than kMaxLineFields fields throw std::invalid_argument.
    bool addLine(std::string_view kind, const LineFields& fields);
    /// Deletes every row of `kind` whose first field is `first`; an empty `first` throws
    /// std::invalid_argument, as in PolicyStore::removeLinesByFirst.
    void removeLinesByFirst(std::string_view kind, const std::string& first);
    /// addLine of (role, rule, "All").
    void addPolicy(const std::string& roleId, const std::string& ruleId);
    /// removeLinesByFirst of the role's policy lines.
    void removePoliciesOf(const std::string& roleId);
    /// addLine of (user, role).
    void addGrouping(const std::string& userId, const std::string& roleId);
    /// removeLinesByFirst of the user's grouping lines.
    void removeGroupingsOf(const std::string& userId);

    /// Commits the transaction, then refreshes memory from the table for every first field touched.
    /// Throws store::DbError when the commit fails (nothing changed). A refresh that cannot read the table
    /// is logged and leaves that first field without lines in memory until its next change or a restart:
    /// memory may then lack a committed line, but never holds one the table lacks.
    void commit();

  private:
    void touch(std::string_view kind, const std::string& first);

    PolicyStore& store_;
    store::Tx& tx_;
    std::vector<std::pair<std::string, std::string>> touched_;  // (kind, first field), each once
};

/// The error text when a model text does not declare policy lines of three fields ([policy_definition]
/// p = sub, obj, act) and grouping lines of two ([role_definition] g = _, _), or is not a well-formed
/// model file at all; nullopt for a sound model.
std::optional<std::string> modelTextError(std::string_view text);

/// GetEnforcer: builds the store on first call from enforcer.modelFile and enforcer.policyFile and the table;
/// every later call returns the same store or the same remembered error (never retried).
class Enforcer {
  public:
    /// Takes the two paths from the configuration (relative ones against the working directory); nothing
    /// is read before the first get().
    explicit Enforcer(const frame::Config& config);
    /// The same with the paths given directly.
    Enforcer(std::string modelFile, std::string policyFile);

    /// The store, or nullptr with `error` set. With shared changes (shareChanges) the store is first
    /// read anew from the table when another process changed the lines since it was last read.
    PolicyStore* get(std::string& error);

    /// Several processes on one table: every change is counted in `counter`, and get() reloads the
    /// store when the count moved past the one it was loaded at. Set before the first get(); the
    /// counter must outlive the enforcer.
    void shareChanges(cache::SharedCounter* counter) { counter_ = counter; }

  private:
    void build();
    void reloadIfChangedElsewhere();
    void countOwnChange();

    std::string modelFile_;
    std::string policyFile_;
    std::once_flag once_;
    std::unique_ptr<PolicyStore> store_;
    std::string error_;
    cache::SharedCounter* counter_ = nullptr;
    std::atomic<int64_t> loadedAt_{-1};  ///< the change count the store's lines are known to include
    std::mutex reloadLock_;
};

}  // namespace velmo::access
