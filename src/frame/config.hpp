#pragma once
// The one configuration file, read at start and addressed by dotted keys.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace toml {
inline namespace v3 {
class table;
class node;
}  // namespace v3
}  // namespace toml

namespace velmo::frame {

/// Read-only view of the settings file. Absent keys read as the empty value of the asked type.
class Config {
  public:
    /// An empty configuration: every key is absent.
    Config();
    ~Config();
    Config(const Config&);
    Config& operator=(const Config&);
    Config(Config&&) noexcept;
    Config& operator=(Config&&) noexcept;

    /// Parses TOML text; throws std::runtime_error naming the line on a syntax error.
    static Config fromString(std::string_view text, std::string sourceName = "<string>");
    /// Reads and parses a file; throws std::runtime_error when it cannot be read or parsed.
    static Config fromFile(const std::filesystem::path& file);
    /// The first existing config.toml of: working dir, working dir/config, exe dir, exe dir/config, and
    /// the install's <exe dir>/../etc/velmo (/etc/velmo when the exe dir is /usr/bin).
    static std::optional<std::filesystem::path> locate(const std::filesystem::path& exeDir);

    bool has(std::string_view key) const;
    std::string getString(std::string_view key) const;
    bool getBool(std::string_view key) const;
    int64_t getInt(std::string_view key) const;
    double getDouble(std::string_view key) const;
    /// A list as texts: strings as they are, numbers in decimal; a scalar reads as a one-item list.
    std::vector<std::string> getStrings(std::string_view key) const;

    /// The value of an integer key, or `fallback` when the key is absent.
    int64_t getInt(std::string_view key, int64_t fallback) const;
    std::string getString(std::string_view key, std::string fallback) const;
    bool getBool(std::string_view key, bool fallback) const;

    /// Every leaf key of the file as a dotted path, in key order.
    std::vector<std::string> leafKeys() const;
    /// The leaf keys of the file that no reader has asked for so far (through any copy of this
    /// configuration), in key order: after start-up, the mistyped or unknown keys.
    std::vector<std::string> unreadKeys() const;
    /// Where the settings came from ("" for none).
    const std::string& source() const { return source_; }

  private:
    struct Asked;
    /// The node of `key`, remembering that it was asked for.
    const toml::node* node(std::string_view key) const;

    std::unique_ptr<toml::table> table_;
    std::string source_;
    std::shared_ptr<Asked> asked_;
};

}  // namespace velmo::frame
