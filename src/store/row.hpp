#pragma once
// One result row: the column names of its result set and one value per column.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/json.hpp"
#include "store/value.hpp"

namespace velmo::store {

/// A row as the server sent it. Integers keep their signedness, FLOAT/DOUBLE/DECIMAL arrive as double,
/// DATETIME/DATE/TIMESTAMP as text "YYYY-MM-DD hh:mm:ss", everything else as text.
/// Getters taking a column name throw std::out_of_range when the result has no such column.
class Row {
  public:
    Row() = default;
    /// `names` is shared by all rows of one result set.
    Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values);

    /// Number of columns.
    size_t size() const { return values_.size(); }
    /// Column names of the result, in select order.
    const std::vector<std::string>& names() const;
    /// Name of column `i`.
    const std::string& name(size_t i) const { return names().at(i); }
    /// Value of column `i`.
    const Value& at(size_t i) const { return values_.at(i); }
    /// Value of the named column.
    const Value& at(std::string_view column) const;
    /// Value of the named column, nullptr when the result has none of that name (the first one wins).
    const Value* find(std::string_view column) const;
    /// Whether the result has a column of that name.
    bool has(std::string_view column) const { return find(column) != nullptr; }

    /// True when the column holds NULL.
    bool isNull(std::string_view column) const { return store::isNull(at(column)); }
    /// The column as text; nullopt for NULL.
    std::optional<std::string> getText(std::string_view column) const { return asText(at(column)); }
    /// The column as signed integer; nullopt for NULL (conversion errors as asI64).
    std::optional<int64_t> getI64(std::string_view column) const { return asI64(at(column)); }
    /// The column as unsigned integer; nullopt for NULL (conversion errors as asU64).
    std::optional<uint64_t> getU64(std::string_view column) const { return asU64(at(column)); }
    /// The column as double; nullopt for NULL.
    std::optional<double> getF64(std::string_view column) const { return asF64(at(column)); }
    /// A time column as "YYYY-MM-DD hh:mm:ss"; nullopt for NULL.
    std::optional<std::string> getTime(std::string_view column) const { return asText(at(column)); }

    /// The row as a JSON object with lower-camel-case keys; numbers, text, times as text, NULL as null.
    Json toJson() const;

  private:
    std::shared_ptr<const std::vector<std::string>> names_;
    std::vector<Value> values_;
};

/// The rows as a JSON array of toJson() objects.
Json toJson(const std::vector<Row>& rows);

}  // namespace velmo::store
