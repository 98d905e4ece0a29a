/*
 * Narrows and orders the lists of PlainTable and drops cache entries after its writes; the header
 * only forward-declares TaggedCache, so calls on it are made here.
 */
#include "store/plain_table.hpp"

#include <sstream>

#include "cache/cache.hpp"
#include "frame/record.hpp"

namespace velmo::store {

Query applyFilter(Query q, const Filter& filter, const std::string& value) {
    if (value.empty()) return q;
    switch (filter.match) {
        case Match::Contains:
            return q.whereLike(filter.column, likeContains(value));
        case Match::Equal:
            return q.whereEq(filter.column, value);
        case Match::EqualInt:
            // Text that is no whole number compares as 0: "abc" selects rows holding 0 instead of
            // lifting the filter.
            return q.whereEq(filter.column, frame::parseInt64(value).value_or(0));
    }
    return q;
}

std::optional<std::string> requestedOrder(const std::string& orderBy,
                                          const std::vector<std::string>& allowed) {
    std::istringstream words(orderBy);
    std::string column, direction, rest;
    words >> column >> direction >> rest;
    // A third word lands in rest, so "post_id desc x" gives no order.
    if (column.empty() || !rest.empty()) return std::nullopt;
    // clientOrder takes an empty direction as descending, so a bare column is passed on with
    // "asc".
    return clientOrder(column, direction.empty() ? "asc" : direction, allowed);
}

void dropCacheTag(cache::TaggedCache& cache, std::string_view tag) { cache.removeByTag(tag); }

void dropCacheEntry(cache::TaggedCache& cache, const std::string& key) { cache.remove(key); }

}  // namespace velmo::store
