/*
 * Keeps log rows on disk, one JSON text per line, until a drainer has moved them on. append() adds
 * lines at the end of the file, front() hands out the oldest, and pop() moves the drained position
 * past them; a side file records that position so a restart goes on from there. Space for new
 * lines is taken from a budget before they are written and given back when the file is emptied or
 * compacted. mutex_ guards the file and its counters; makeRoom(), compact(), writePosition() and
 * countDrops() take no lock of their own.
 */
#include "audit/log_spool.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "frame/config.hpp"
#include "frame/log.hpp"

namespace velmo::audit {

namespace fs = std::filesystem;

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr std::chrono::minutes kDropReportEvery{1};

std::string errnoText() { return std::strerror(errno); }

/// Writes all of `data` at the end of `fd`; false on failure.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure too, so the loop cannot spin without progress.
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

/// Reads up to `n` bytes at `offset`; fewer at the end of the file.
std::string readAt(int fd, uint64_t offset, size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
}

// JSON escapes line breaks inside strings, so the only newline byte is the one ending the record.
// Invalid UTF-8 is replaced, where dump would otherwise throw.
std::string lineOf(const Json& record) {
    return record.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

LogSpoolSettings LogSpoolSettings::fromConfig(const frame::Config& config) {
    LogSpoolSettings s;
    s.folder = config.getString("system.logSpoolDir", s.folder.string());
    const int64_t mb = config.getInt("system.logSpoolMb", static_cast<int64_t>(s.maxBytes >> 20));
    s.maxBytes = mb <= 0 ? 0 : static_cast<uint64_t>(mb) << 20;
    return s;
}

bool SpoolBudget::take(uint64_t n) {
    uint64_t used = used_.load();
    do {
        if (used + n > max_) return false;
    } while (!used_.compare_exchange_weak(used, used + n));
    return true;
}

LogSpool::LogSpool(fs::path file, std::shared_ptr<SpoolBudget> budget, std::string what)
    : file_(std::move(file)),
      posFile_(file_.string() + ".pos"),
      budget_(std::move(budget)),
      what_(std::move(what)) {
    openFiles();
    // Must precede the budget call: recovery may cut the file, and size_ is what is charged here
    // and given back by the destructor.
    recover();
    budget_->force(size_);
    if (pending_ > 0)
        VLOG_INFO("{}: {} rows spooled by an earlier run are drained into the table", what_, pending_);
}

LogSpool::~LogSpool() {
    reportDrops();
    budget_->give(size_);
    // The lock's descriptor is closed last, so another process cannot get the spool while this one
    // still has its files open.
    for (int fd : {fd_, posFd_, lockFd_}) {
        if (fd >= 0) ::close(fd);
    }
}

void LogSpool::openFiles() {
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    if (ec)
        throw std::runtime_error("cannot create the spool folder " + file_.parent_path().string() + ": " +
                                 ec.message());
    // The lock has a file of its own because compact() replaces the spool file, and a lock on that
    // would stay with the replaced one.
    const std::string lockPath = file_.string() + ".lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) throw std::runtime_error("cannot open " + lockPath + ": " + errnoText());
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        throw std::runtime_error("the spool " + file_.string() + " is in use by another process");
    }
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error("cannot open " + file_.string() + ": " + errnoText());
    posFd_ = ::open(posFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (posFd_ < 0) throw std::runtime_error("cannot open " + posFile_.string() + ": " + errnoText());
}

void LogSpool::recover() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw std::runtime_error("cannot read " + file_.string() + ": " + errnoText());
    size_ = static_cast<uint64_t>(st.st_size);
    const std::string pos = readAt(posFd_, 0, 32);
    // An empty position file reads as 0, so the whole spool counts as undrained.
    readPos_ = std::strtoull(pos.c_str(), nullptr, 10);
    if (readPos_ > size_) readPos_ = 0;  // the file was replaced behind our back: all of it is new
    // Count the whole lines after the drained front; a last line without its end was cut by a crash.
    uint64_t at = readPos_;
    // The end of the last whole line. With "a\nb\nc" and position 0, two rows are counted, lastEnd
    // is 4 and the fifth byte is cut off.
    uint64_t lastEnd = readPos_;
    while (at < size_) {
        const std::string chunk = readAt(fd_, at, kReadChunk);
        if (chunk.empty()) break;
        for (size_t i = 0; i < chunk.size(); ++i) {
            if (chunk[i] == '\n') {
                ++pending_;
                lastEnd = at + i + 1;
            }
        }
        at += chunk.size();
    }
    if (lastEnd < size_) {
        VLOG_WARN("{}: the last spooled row was cut short by an earlier stop and is dropped", what_);
        if (::ftruncate(fd_, static_cast<off_t>(lastEnd)) != 0) {
            throw std::runtime_error("cannot repair " + file_.string() + ": " + errnoText());
        }
        size_ = lastEnd;
    }
    // Everything was drained, so the file starts over. A stop before the position is written
    // leaves it past the end, which the next recovery resets to 0.
    if (pending_ == 0 && size_ > 0) {
        if (::ftruncate(fd_, 0) == 0) size_ = readPos_ = 0;
    }
    writePosition();
}

void LogSpool::writePosition() {
    char text[24];
    // Twenty digits hold any 64-bit value, and the fixed width makes each write cover the previous
    // one completely.
    const int n = std::snprintf(text, sizeof text, "%020llu\n", static_cast<unsigned long long>(readPos_));
    if (::pwrite(posFd_, text, static_cast<size_t>(n), 0) != n) {
        VLOG_ERROR("{}: cannot record the drained position in {}: {}", what_, posFile_.string(), errnoText());
    }
}

// Keeps the leading records that fit and returns their number. The first one without room ends the
// batch, even if a later, shorter one would fit, so what is kept has no gaps.
size_t LogSpool::append(const std::vector<Json>& records) {
    if (records.empty()) return 0;
    std::string data;
    size_t kept = 0;
    std::lock_guard lock(mutex_);
    for (const auto& record : records) {
        std::string line = lineOf(record);
        if (!makeRoom(line.size())) break;
        data += line;
        ++kept;
    }
    if (!data.empty() && !writeAll(fd_, data)) {
        VLOG_ERROR("{}: writing {} rows to {} failed: {}", what_, kept, file_.string(), errnoText());
        // What part of the batch reached the file is unknown: cut it back to the last whole batch.
        if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
            VLOG_ERROR("{}: cannot cut {} back: {}", what_, file_.string(), errnoText());
        }
        // size_ has not moved yet, so only the budget taken line by line has to be undone.
        budget_->give(data.size());
        kept = 0;
    } else {
        size_ += data.size();
        pending_ += kept;
    }
    countDrops(records.size() - kept);
    return kept;
}

bool LogSpool::makeRoom(uint64_t bytes) {
    if (budget_->take(bytes)) return true;
    // Without a drained front, compacting would free nothing.
    if (readPos_ == 0) return false;
    compact();
    return budget_->take(bytes);
}

void LogSpool::compact() {
    // The undrained tail goes to a new file that replaces the old one; the drainer's front() lengths
    // stay valid, as they count from the front.
    const fs::path tmp = file_.string() + ".tmp";
    const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        VLOG_ERROR("{}: cannot compact {}: {}", what_, file_.string(), errnoText());
        return;
    }
    bool ok = true;
    for (uint64_t at = readPos_; ok && at < size_;) {
        const std::string chunk = readAt(fd_, at, kReadChunk);
        if (chunk.empty()) break;
        ok = writeAll(out, chunk);
        at += chunk.size();
    }
    ::close(out);
    std::error_code ec;
    if (ok) fs::rename(tmp, file_, ec);
    if (!ok || ec) {
        VLOG_ERROR("{}: cannot compact {}", what_, file_.string());
        fs::remove(tmp, ec);
        return;
    }
    // After the rename fd_ still refers to the replaced file, so the path is opened again; rows
    // appended through the old descriptor would be lost with it.
    const int fd = ::open(file_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        VLOG_ERROR("{}: cannot reopen {}: {}", what_, file_.string(), errnoText());
        return;
    }
    ::close(fd_);
    fd_ = fd;
    // Only the drained front is freed: with size_ 1000 and readPos_ 600, the budget gets 600 back
    // and size_ becomes 400.
    budget_->give(readPos_);
    size_ -= readPos_;
    readPos_ = 0;
    writePosition();
}

// Reads the oldest rows without consuming them: until pop() is called, another call returns the
// same rows again. The line lengths it notes are what pop() advances by.
std::vector<Json> LogSpool::front(size_t max) {
    std::lock_guard lock(mutex_);
    frontLengths_.clear();
    std::vector<Json> out;
    uint64_t at = readPos_;
    std::string pendingText;
    while (out.size() < max && at < size_) {
        const std::string chunk = readAt(fd_, at, kReadChunk);
        if (chunk.empty()) break;
        at += chunk.size();
        // A line may span chunks; its beginning waits here until a later chunk brings the newline.
        pendingText += chunk;
        size_t start = 0;
        for (size_t nl; out.size() < max && (nl = pendingText.find('\n', start)) != std::string::npos;
             start = nl + 1) {
            // An unreadable line does not throw but yields a discarded value, which keeps its
            // place so that rows and lengths stay paired.
            out.push_back(Json::parse(pendingText.begin() + static_cast<std::ptrdiff_t>(start),
                                      pendingText.begin() + static_cast<std::ptrdiff_t>(nl), nullptr, false));
            frontLengths_.push_back(nl + 1 - start);
        }
        pendingText.erase(0, start);
    }
    return out;
}

// Consumes the first `n` rows of the last front(), at most as many as it returned. With lengths
// 10, 12 and 8, pop(2) advances the position by 22 and leaves the 8 for the next call. Rows
// appended in between do no harm, as they go to the end.
void LogSpool::pop(size_t n) {
    std::lock_guard lock(mutex_);
    n = std::min(n, frontLengths_.size());
    for (size_t i = 0; i < n; ++i) readPos_ += frontLengths_[i];
    frontLengths_.erase(frontLengths_.begin(), frontLengths_.begin() + static_cast<std::ptrdiff_t>(n));
    pending_ -= std::min(pending_, n);
    // Once all is drained the file is emptied and its whole size returned to the budget. If the
    // cut fails, the position stays at the end and the rows are not read again.
    if (readPos_ >= size_ && ::ftruncate(fd_, 0) == 0) {
        budget_->give(size_);
        size_ = readPos_ = 0;
        frontLengths_.clear();
    }
    writePosition();
}

size_t LogSpool::pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

uint64_t LogSpool::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

// Logs at most one line per kDropReportEvery. After a report, drops of 3 and 4 within the minute
// wait as 7 for the first drop after it, or for reportDrops().
void LogSpool::countDrops(size_t n) {
    if (n == 0) return;
    dropped_ += n;
    unreported_ += n;
    if (std::chrono::steady_clock::now() - lastReport_ < kDropReportEvery) return;
    VLOG_ERROR("{}: the spool is full ({} MB): {} rows dropped since the last report", what_,
               budget_->max() >> 20, unreported_);
    unreported_ = 0;
    lastReport_ = std::chrono::steady_clock::now();
}

// Logs the waiting count whatever the interval; without this call in the destructor the last drops
// would go unreported.
void LogSpool::reportDrops() {
    std::lock_guard lock(mutex_);
    if (unreported_ == 0) return;
    VLOG_ERROR("{}: the spool is full ({} MB): {} rows dropped since the last report", what_,
               budget_->max() >> 20, unreported_);
    unreported_ = 0;
    lastReport_ = std::chrono::steady_clock::now();
}

}  // namespace velmo::audit
