#pragma once
// The parts the modules build at start-up, found by their type. A module builds its services from the
// settings and from the parts of the modules before it in the list, and adds them here; a later module
// asks for them by type. Parts are destroyed in the reverse order they were added, so a part goes
// before the parts it was built from.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame/config.hpp"

namespace velmo::wiring {

namespace detail {

/// One address per type, also for a type only declared where it is asked for.
template <class T>
struct TypeKey {
    static constexpr char key = 0;
};

/// The type's name as the compiler spells it, for messages.
template <class T>
std::string_view typeName() {
    std::string_view text = __PRETTY_FUNCTION__;
    const auto from = text.find("T = ");
    if (from == std::string_view::npos) return text;
    text.remove_prefix(from + 4);
    return text.substr(0, text.find_first_of(";]"));
}

}  // namespace detail

class Parts {
  public:
    explicit Parts(const frame::Config& config) : config_(config) {}
    ~Parts();
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    /// The settings every module reads its own from.
    const frame::Config& config() const { return config_; }

    /// Keeps `part` and makes it the part of type T; throws std::logic_error when there is one already.
    template <class T>
    T& add(std::shared_ptr<T> part) {
        T& kept = *part;
        name(&detail::TypeKey<T>::key, detail::typeName<T>(), &kept);
        owned_.push_back(std::move(part));
        return kept;
    }
    template <class T>
    T& add(std::unique_ptr<T> part) {
        return add(std::shared_ptr<T>(std::move(part)));
    }
    /// Builds a T from `args` and adds it.
    template <class T, class... Args>
    T& make(Args&&... args) {
        return add(std::make_unique<T>(std::forward<Args>(args)...));
    }
    /// Keeps `part` for the parts' lifetime without naming it (a figure's collector, say).
    template <class T>
    T& keep(std::unique_ptr<T> part) {
        T& kept = *part;
        owned_.push_back(std::shared_ptr<T>(std::move(part)));
        return kept;
    }
    /// Destroys the part of type T now (one that must go before the others do); nothing without one.
    template <class T>
    void drop() {
        drop(&detail::TypeKey<T>::key);
    }

    /// The part of type T; throws std::logic_error naming the type when no module added one.
    template <class T>
    T& get() const {
        T* part = find<T>();
        if (part == nullptr)
            throw std::logic_error("no module added a part of type " + std::string(detail::typeName<T>()));
        return *part;
    }
    /// The part of type T, or null when none was added (an optional part, such as Redis).
    template <class T>
    T* find() const {
        auto it = byType_.find(&detail::TypeKey<T>::key);
        return it == byType_.end() ? nullptr : static_cast<T*>(it->second);
    }

  private:
    void name(const void* key, std::string_view type, void* part);
    void drop(const void* key);

    const frame::Config& config_;
    std::unordered_map<const void*, void*> byType_;  // by the address of the type's TypeKey
    std::vector<std::shared_ptr<void>> owned_;       // in the order added
};

}  // namespace velmo::wiring
