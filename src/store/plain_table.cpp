#include "store/plain_table.hpp"

#include <sstream>

namespace velmo::store {

std::optional<std::string> requestedOrder(const std::string& orderBy,
                                          const std::vector<std::string>& allowed) {
    std::istringstream words(orderBy);
    std::string column, direction, rest;
    words >> column >> direction >> rest;
    if (column.empty() || !rest.empty()) return std::nullopt;
    return clientOrder(column, direction.empty() ? "asc" : direction, allowed);
}

}  // namespace velmo::store
