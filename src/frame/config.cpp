/*
 * Holds the settings as a toml++ table and answers typed lookups by dotted key. fromString() or
 * fromFile() fills the table; after that has() and the typed readers go through node(), which
 * records the key before looking it up, while leafKeys() walks the table without recording.
 * unreadKeys() subtracts the recorded keys from the leaves, so its result is useful only once
 * start-up has asked for its settings. A value of an unsuitable type gives the fallback or an
 * empty value, not an error.
 */
#include "frame/config.hpp"

#include <toml++/toml.h>

#include <sstream>
#include <stdexcept>

namespace velmo::frame {

namespace {

// Recurses into tables only, so an array is one leaf and an empty table adds nothing: IoThreads
// under [server] becomes "server.IoThreads".
void collectLeaves(const toml::table& table, const std::string& prefix, std::vector<std::string>& out) {
    for (const auto& [k, v] : table) {
        std::string path = prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
        if (const auto* sub = v.as_table()) {
            collectLeaves(*sub, path, out);
        } else {
            out.push_back(path);
        }
    }
}

}  // namespace

/// The keys asked for, shared by every copy of one configuration: settings are read through copies.
struct Config::Asked {
    // Guards keys, which even the const readers change.
    std::mutex mutex;
    std::set<std::string, std::less<>> keys;
};

// Both pointers are set here because node() dereferences them unchecked.
Config::Config() : table_(std::make_unique<toml::table>()), asked_(std::make_shared<Asked>()) {}
Config::~Config() = default;
// The table is copied deeply, while the record of asked keys stays common to both objects.
Config::Config(const Config& o)
    : table_(std::make_unique<toml::table>(*o.table_)), source_(o.source_), asked_(o.asked_) {}
Config& Config::operator=(const Config& o) {
    if (this != &o) {
        table_ = std::make_unique<toml::table>(*o.table_);
        source_ = o.source_;
        asked_ = o.asked_;
    }
    return *this;
}

const toml::node* Config::node(std::string_view key) const {
    {
        // The lock covers the key set only; lookups leave the table unchanged, so they read it
        // unlocked.
        std::lock_guard lock(asked_->mutex);
        // A key is recorded even when the file lacks it. The transparent comparison lets a
        // repeated lookup search without building a string.
        if (asked_->keys.find(key) == asked_->keys.end()) asked_->keys.emplace(key);
    }
    // Dotted keys walk nested tables; at_path would also accept "a[0]" forms we do not use.
    return toml::node_view<const toml::node>{*table_}.at_path(key).node();
}

std::vector<std::string> Config::unreadKeys() const {
    std::vector<std::string> out;
    // Holding the mutex across leafKeys() cannot deadlock, because that walk bypasses node().
    std::lock_guard lock(asked_->mutex);
    for (auto& key : leafKeys()) {
        if (asked_->keys.find(key) == asked_->keys.end()) out.push_back(std::move(key));
    }
    return out;
}
// A moved-from Config has null pointers, so it may only be destroyed or assigned to.
Config::Config(Config&&) noexcept = default;
Config& Config::operator=(Config&&) noexcept = default;

Config Config::fromString(std::string_view text, std::string sourceName) {
    Config c;
    try {
        *c.table_ = toml::parse(text, sourceName);
    } catch (const toml::parse_error& e) {
        std::ostringstream msg;
        msg << sourceName << ":" << e.source().begin.line << ": " << e.description();
        throw std::runtime_error(msg.str());
    }
    c.source_ = std::move(sourceName);
    return c;
}

Config Config::fromFile(const std::filesystem::path& file) {
    Config c;
    try {
        *c.table_ = toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        // toml++ reports a file it cannot open as a parse_error too, so that case also ends here.
        std::ostringstream msg;
        msg << file.string() << ":" << e.source().begin.line << ": " << e.description();
        throw std::runtime_error(msg.str());
    }
    c.source_ = file.string();
    return c;
}

std::optional<std::filesystem::path> Config::locate(const std::filesystem::path& exeDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    // An installed executable (<prefix>/bin) finds the settings its install wrote: <prefix>/etc/velmo,
    // or /etc/velmo for the prefix /usr.
    const fs::path prefix = exeDir.empty() ? fs::path{} : exeDir.parent_path();
    // For /opt/app/bin this gives /opt/app/etc/velmo.
    const fs::path installed = prefix == "/usr" ? fs::path("/etc/velmo") : prefix / "etc" / "velmo";
    for (const fs::path& dir :
         {cwd, cwd / "config", exeDir, exeDir / "config", prefix.empty() ? prefix : installed}) {
        fs::path candidate = dir / "config.toml";
        // An empty dir would turn the candidate into a bare config.toml in the working directory.
        // File system errors count as "not found" and the search goes on.
        if (!dir.empty() && fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

// Counts as asking for the key, and is also true for a whole table.
bool Config::has(std::string_view key) const { return node(key) != nullptr; }

std::string Config::getString(std::string_view key) const { return getString(key, ""); }

std::string Config::getString(std::string_view key, std::string fallback) const {
    auto node = toml::node_view<const toml::node>{this->node(key)};
    if (!node) return fallback;
    if (auto s = node.value<std::string>()) return *s;
    // value() also converts losslessly between types, so 2.0 would pass as 2; the type test keeps
    // floats out, and they read as the fallback.
    if (auto i = node.value<int64_t>(); i && node.is_integer()) return std::to_string(*i);
    if (auto b = node.value<bool>(); b && node.is_boolean()) return *b ? "true" : "false";
    return fallback;
}

bool Config::getBool(std::string_view key) const { return getBool(key, false); }

bool Config::getBool(std::string_view key, bool fallback) const {
    auto node = toml::node_view<const toml::node>{this->node(key)};
    if (!node) return fallback;
    if (node.is_boolean()) return *node.value<bool>();
    if (node.is_integer()) return *node.value<int64_t>() != 0;
    if (node.is_string()) {
        const std::string s = *node.value<std::string>();
        // Only these exact spellings are false; an empty string is false too, not the fallback.
        return !(s.empty() || s == "0" || s == "false" || s == "off" || s == "no");
    }
    return fallback;
}

int64_t Config::getInt(std::string_view key) const { return getInt(key, 0); }

int64_t Config::getInt(std::string_view key, int64_t fallback) const {
    auto node = toml::node_view<const toml::node>{this->node(key)};
    if (!node) return fallback;
    if (node.is_integer()) return *node.value<int64_t>();
    // Truncates towards zero: 2.9 gives 2 and -2.9 gives -2.
    if (node.is_floating_point()) return static_cast<int64_t>(*node.value<double>());
    if (node.is_boolean()) return *node.value<bool>() ? 1 : 0;
    if (node.is_string()) {
        try {
            size_t used = 0;
            const std::string s = *node.value<std::string>();
            int64_t v = std::stoll(s, &used);
            // The whole text must be a number: "10ms" stops after 2 of 4 characters and gives the
            // fallback. Empty or out-of-range text makes stoll throw, with the same result.
            return used == s.size() ? v : fallback;
        } catch (...) {
            return fallback;
        }
    }
    return fallback;
}

// Absent and unsuitable values both read as 0, so a caller with another default must ask has()
// first, as ServerSettings::fromConfig does.
double Config::getDouble(std::string_view key) const {
    auto node = toml::node_view<const toml::node>{this->node(key)};
    if (!node) return 0;
    if (auto d = node.value<double>()) return *d;
    return 0;
}

std::vector<std::string> Config::getStrings(std::string_view key) const {
    std::vector<std::string> out;
    auto node = toml::node_view<const toml::node>{this->node(key)};
    if (!node) return out;
    // Gives nullopt for tables, nested arrays and dates, which are then left out of the list.
    // Floats get six decimals: 0.5 becomes "0.500000".
    auto text = [](const toml::node& n) -> std::optional<std::string> {
        if (auto s = n.value<std::string>(); s && n.is_string()) return *s;
        if (n.is_integer()) return std::to_string(*n.value<int64_t>());
        if (n.is_floating_point()) return std::to_string(*n.value<double>());
        if (n.is_boolean()) return *n.value<bool>() ? "true" : "false";
        return std::nullopt;
    };
    if (const auto* arr = node.as_array()) {
        for (const auto& item : *arr) {
            if (auto t = text(item)) out.push_back(*t);
        }
    } else if (auto t = text(*node.node())) {
        out.push_back(*t);
    }
    return out;
}

std::vector<std::string> Config::leafKeys() const {
    std::vector<std::string> out;
    collectLeaves(*table_, "", out);
    return out;
}

}  // namespace velmo::frame
