#pragma once
// The static files below a root folder, with a small cache of the files asked for: resolving a path
// (following links, four readlink calls) and opening and reading the file on every request would cost
// more than the rest of the reply. Paths that name no file are kept too, since every request that
// matches no route asks here. An entry is checked again once it is older than the revalidation
// interval: the path is resolved anew (so the check below the root holds for a link changed meanwhile),
// a file whose size or modification time changed is read again, a removed one becomes a miss and a
// file that appeared is served.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmo::frame {

/// Bounds of the cache of static files.
struct StaticFileSettings {
    std::chrono::milliseconds revalidateAfter{1000};  ///< age after which an entry is checked again
    size_t maxEntries = 1024;                         ///< entries held at most (the oldest used goes first)
    size_t maxBytes = 16u << 20;       ///< contents and paths held at most, all entries together
    size_t maxFileBytes = 256u << 10;  ///< larger files are resolved from the cache but read from disk
};

/// One resolved file.
struct StaticFile {
    std::filesystem::path path;  ///< the real path below the root
    uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    /// The file's bytes, or null when it is larger than StaticFileSettings::maxFileBytes.
    std::shared_ptr<const std::string> contents;
};

class StaticFiles {
  public:
    /// `root` must be absolute and canonical (Router::setStaticRoot makes it so).
    StaticFiles(std::filesystem::path root, StaticFileSettings settings);

    /// The file a decoded URL path names below the root, or null: missing, a folder, a name starting with
    /// ".", or a path or link that leads outside the root. Thread-safe.
    std::shared_ptr<const StaticFile> find(std::string_view urlPath);

    /// The real path of the file a URL path names below `root`, checked as find() checks it.
    static std::optional<std::filesystem::path> resolve(const std::filesystem::path& root,
                                                        std::string_view urlPath);

  private:
    struct Entry {
        std::shared_ptr<const StaticFile> file;  ///< null: no file there when last checked
        std::chrono::steady_clock::time_point checked;
        std::list<std::string>::iterator use;  ///< its place in uses_
    };

    std::shared_ptr<const StaticFile> load(std::string_view urlPath,
                                           const std::shared_ptr<const StaticFile>& previous) const;
    void forget(std::unordered_map<std::string, Entry>::iterator it);
    static size_t bytesOf(const std::shared_ptr<const StaticFile>& file);
    static size_t keyBytes(const std::string& key);

    const std::filesystem::path root_;
    const StaticFileSettings settings_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> uses_;  ///< URL paths, most recently used first
    size_t bytes_ = 0;
};

}  // namespace velmo::frame
