/*
 * Pairs column names with values by index: the constructor enforces equal counts, and lookups and
 * JSON output then rely on it without further checks.
 */
#include "store/row.hpp"

#include <stdexcept>

namespace velmo::store {

namespace {
// Static lifetime lets names() return a reference even for a row without a name list.
const std::vector<std::string> kNoNames;
}

Row::Row(std::shared_ptr<const std::vector<std::string>> columnNames, std::vector<Value> values)
    : names_(std::move(columnNames)), values_(std::move(values)) {
    // A null name list counts as zero names, so it passes only with no values.
    if (names().size() != values_.size())
        throw std::invalid_argument("row: names and values differ in count");
}

const std::vector<std::string>& Row::names() const { return names_ ? *names_ : kNoNames; }

const Value* Row::find(std::string_view column) const {
    const auto& n = names();
    for (size_t i = 0; i < n.size(); ++i) {
        // The pointer refers into this row and must not outlive it.
        if (n[i] == column) return &values_[i];
    }
    return nullptr;
}

const Value& Row::at(std::string_view column) const {
    const Value* v = find(column);
    if (v == nullptr) throw std::out_of_range("row has no column " + std::string(column));
    return *v;
}

Json Row::toJson() const {
    Json out = Json::object();
    const auto& n = names();
    // With two columns named "id" holding 1 and 2, the later assignment leaves 2 here, while
    // find() yields 1.
    for (size_t i = 0; i < values_.size(); ++i) out[frame::lowerCamel(n[i])] = valueToJson(values_[i]);
    return out;
}

Json toJson(const std::vector<Row>& rows) {
    // Starting from an array makes no rows give [] instead of null.
    Json out = Json::array();
    for (const Row& r : rows) out.push_back(r.toJson());
    return out;
}

}  // namespace velmo::store
