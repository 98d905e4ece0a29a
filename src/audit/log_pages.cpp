/*
 * Puts the client's order into a log's list query once clientLogOrder accepts it; a refused one
 * throws and leaves the list's order untouched.
 */
#include "audit/log_pages.hpp"

namespace velmo::audit {

void applyClientOrder(LogOrder& order, std::string_view column, std::string_view direction,
                      const std::vector<std::string>& allowed, std::string_view log) {
    auto asked = clientLogOrder(column, direction, allowed);
    if (!asked)
        throw frame::ApiError::refusal(std::string(store::kReadFailed), std::string(log) + " order refused");
    order = std::move(*asked);
}

}  // namespace velmo::audit
