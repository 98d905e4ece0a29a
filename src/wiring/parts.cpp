/*
 * Files parts under their type's key and destroys them newest first.
 */
#include "wiring/parts.hpp"

#include <algorithm>

namespace velmo::wiring {

Parts::~Parts() {
    // Cleared first, so a lookup during destruction finds nothing instead of a dead part.
    byType_.clear();
    while (!owned_.empty()) owned_.pop_back();
}

void Parts::name(const void* key, std::string_view type, void* part) {
    if (!byType_.emplace(key, part).second)
        throw std::logic_error("a part of type " + std::string(type) + " was added twice");
}

void Parts::drop(const void* key) {
    auto it = byType_.find(key);
    if (it == byType_.end()) return;
    // Saved before the erase, which invalidates `it`.
    void* part = it->second;
    byType_.erase(it);
    auto owner =
        std::find_if(owned_.begin(), owned_.end(), [part](const auto& p) { return p.get() == part; });
    if (owner != owned_.end()) owned_.erase(owner);
}

}  // namespace velmo::wiring
