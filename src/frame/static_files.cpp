#include "frame/static_files.hpp"

#include <fstream>

namespace velmo::frame {

namespace fs = std::filesystem;

StaticFiles::StaticFiles(fs::path root, StaticFileSettings settings)
    : root_(std::move(root)), settings_(settings) {}

std::optional<fs::path> StaticFiles::resolve(const fs::path& root, std::string_view urlPath) {
    if (root.empty() || urlPath.find('\0') != std::string_view::npos) return std::nullopt;
    fs::path candidate = root;
    size_t pos = 0;
    while (pos <= urlPath.size()) {
        size_t slash = urlPath.find('/', pos);
        std::string_view segment = urlPath.substr(pos, slash == std::string_view::npos ? slash : slash - pos);
        pos = slash == std::string_view::npos ? urlPath.size() + 1 : slash + 1;
        if (segment.empty() || segment == ".") continue;
        // Names starting with "." (".env", ".git", "..") are never served: they hold settings, not pages.
        if (segment.front() == '.' || segment.find('\\') != std::string_view::npos) return std::nullopt;
        candidate /= std::string(segment);
    }
    std::error_code ec;
    fs::path real = fs::canonical(candidate, ec);
    if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
    // A link inside the root must not lead outside it.
    auto rel = real.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") return std::nullopt;
    return real;
}

size_t StaticFiles::bytesOf(const std::shared_ptr<const StaticFile>& file) {
    return file && file->contents ? file->contents->size() : 0;
}

// The URL path is held twice, as the key and in the use list; counted, so that misses of long made-up
// paths cannot grow the cache past its bound.
size_t StaticFiles::keyBytes(const std::string& key) { return 2 * key.size(); }

std::shared_ptr<const StaticFile> StaticFiles::load(std::string_view urlPath,
                                                    const std::shared_ptr<const StaticFile>& previous) const {
    auto real = resolve(root_, urlPath);
    if (!real) return nullptr;
    std::error_code ec;
    const uintmax_t size = fs::file_size(*real, ec);
    if (ec) return nullptr;
    const auto modified = fs::last_write_time(*real, ec);
    if (ec) return nullptr;
    if (previous && previous->path == *real && previous->size == size && previous->modified == modified) {
        return previous;
    }
    auto file = std::make_shared<StaticFile>();
    file->path = std::move(*real);
    file->size = size;
    file->modified = modified;
    if (size <= settings_.maxFileBytes) {
        std::ifstream in(file->path, std::ios::binary);
        if (!in) return nullptr;
        std::string bytes(static_cast<size_t>(size), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A file cut short meanwhile: what was read is what the file holds now.
        bytes.resize(static_cast<size_t>(in.gcount()));
        file->size = bytes.size();
        file->contents = std::make_shared<const std::string>(std::move(bytes));
    }
    return file;
}

void StaticFiles::forget(std::unordered_map<std::string, Entry>::iterator it) {
    bytes_ -= keyBytes(it->first) + bytesOf(it->second.file);
    uses_.erase(it->second.use);
    entries_.erase(it);
}

std::shared_ptr<const StaticFile> StaticFiles::find(std::string_view urlPath) {
    const auto now = std::chrono::steady_clock::now();
    const std::string key(urlPath);
    std::shared_ptr<const StaticFile> previous;
    {
        std::lock_guard lock(mutex_);
        if (auto it = entries_.find(key); it != entries_.end()) {
            if (now - it->second.checked < settings_.revalidateAfter) {
                uses_.splice(uses_.begin(), uses_, it->second.use);
                return it->second.file;
            }
            previous = it->second.file;
        }
    }
    // Resolving and reading touch the disk: done without holding the lock. A miss is kept as an entry
    // too (a null file), as every path that is no route and no file ends here.
    auto fresh = load(urlPath, previous);
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        bytes_ -= bytesOf(it->second.file);
        it->second.file = fresh;
        it->second.checked = now;
        uses_.splice(uses_.begin(), uses_, it->second.use);
    } else {
        uses_.push_front(key);
        entries_.emplace(key, Entry{fresh, now, uses_.begin()});
        bytes_ += keyBytes(key);
    }
    bytes_ += bytesOf(fresh);
    while ((entries_.size() > settings_.maxEntries || bytes_ > settings_.maxBytes) && !uses_.empty()) {
        forget(entries_.find(uses_.back()));
    }
    return fresh;
}

}  // namespace velmo::frame
