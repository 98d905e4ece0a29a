/*
 * Gathers the host and process figures afresh on each call of info(), mostly from text files under
 * /proc and a few system calls. Small parsers turn that text into optional values, and info()
 * replaces a missing one with zero or an empty string, so one unreadable source does not spoil the
 * rest. Processor use needs two readings with a sleep between them, which blocks the caller. The
 * start time is the only figure carried over from construction.
 */
#include "monitor/server_info_service.hpp"

#include <sched.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "frame/route_doc.hpp"
#include "frame/time_util.hpp"
#include "monitor/local_address.hpp"

namespace velmo::monitor {

namespace {

// Reads to the end of the stream instead of asking for a size, as files under /proc report a size
// of 0. A file that cannot be opened gives an empty text, which the parsers treat as a missing
// figure.
std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The prefix is compared at line starts only. The result points into `text`, so that text must
// stay alive; it is empty when no line matches. A last line without a newline is examined too.
std::string_view lineStarting(std::string_view text, std::string_view prefix) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (line.substr(0, prefix.size()) == prefix) return line;
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return {};
}

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Counts the processors this process may run on: pinned to 2 of 8, it reports 2. The number online
// is the fallback when the affinity call fails, and 0 means unknown.
int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 0;
}

// An empty whole gives 0 instead of a division by zero.
double percentOf(uint64_t part, uint64_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) * 100.0 / static_cast<double>(whole);
}

std::string decodeMountField(std::string_view field) {
    // The kernel writes blanks, tabs, newlines and backslashes of a mount point as \ooo.
    auto oct = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Needs three octal digits after the backslash; otherwise the backslash is copied as it
        // stands. For "my\040disk" the sum is 0*64 + 4*8 + 0 = 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size() && oct(field[i + 1]) && oct(field[i + 2]) &&
            oct(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            // Skips the three digits; the loop's own step passes the backslash.
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

std::optional<CpuTimes> parseCpuTimes(std::string_view procStat) {
    // The blank in the prefix picks the line that sums all processors, not "cpu0" or its siblings.
    std::string_view line = lineStarting(procStat, "cpu ");
    if (line.empty()) return std::nullopt;
    std::istringstream in{std::string(line.substr(4))};
    std::vector<uint64_t> v;
    uint64_t x = 0;
    while (in >> x) v.push_back(x);
    // Without a fourth column there is no idle time to subtract.
    if (v.size() < 4) return std::nullopt;
    // user nice system idle iowait irq softirq steal [guest guest_nice, already inside user and nice]
    CpuTimes t;
    // Stops after eight columns, because adding the guest ones would count that time twice.
    for (size_t i = 0; i < v.size() && i < 8; ++i) t.total += v[i];
    // Waiting for I/O counts as idle. "cpu 100 0 50 800 50 0 0 0" gives a total of 1000, idle 850
    // and busy 150.
    const uint64_t idle = v[3] + (v.size() > 4 ? v[4] : 0);
    t.busy = t.total - idle;
    return t;
}

// The counters run since boot, so only the difference of two readings tells the present use: total
// 1000 to 1200 and busy 150 to 200 is 50 of 200, or 25 percent.
double busyPercent(const CpuTimes& before, const CpuTimes& after) {
    // The values are unsigned: a counter that went backwards would wrap to a huge difference.
    // Equal totals mean no time was measured.
    if (after.total <= before.total || after.busy < before.busy) return 0.0;
    const double share = percentOf(after.busy - before.busy, after.total - before.total);
    return std::min(100.0, std::max(0.0, share));
}

std::optional<std::vector<double>> parseLoadAvg(std::string_view loadavg) {
    std::istringstream in{std::string(loadavg)};
    std::vector<double> v(3);
    // All three averages must parse, or none is returned.
    if (!(in >> v[0] >> v[1] >> v[2])) return std::nullopt;
    return v;
}

// Reads one "Name:  number kB" line, as found in /proc/meminfo and /proc/self/status, and converts
// it to bytes: "VmRSS: 2048 kB" gives 2097152. The added colon makes the whole name match, not
// just its beginning.
std::optional<uint64_t> statusBytes(std::string_view status, std::string_view name) {
    std::string_view line = lineStarting(status, std::string(name) + ":");
    if (line.empty()) return std::nullopt;
    std::istringstream in{std::string(line.substr(name.size() + 1))};
    uint64_t kb = 0;
    if (!(in >> kb)) return std::nullopt;
    return kb * 1024;
}

std::optional<MemoryFigures> parseMemInfo(std::string_view meminfo) {
    auto total = statusBytes(meminfo, "MemTotal");
    // A total of 0 is refused as well, so a returned result has a usable total.
    if (!total || *total == 0) return std::nullopt;
    auto available = statusBytes(meminfo, "MemAvailable");
    if (!available) {
        // Kernels before 3.14 have no MemAvailable: free plus the page cache is the closest figure.
        available = statusBytes(meminfo, "MemFree").value_or(0) +
                    statusBytes(meminfo, "Buffers").value_or(0) + statusBytes(meminfo, "Cached").value_or(0);
    }
    MemoryFigures m;
    m.total = *total;
    // Clamped because the subtraction is unsigned. With 8 GiB in total and 6 GiB available, 2 GiB
    // are used, or 25 percent.
    m.used = *available >= *total ? 0 : *total - *available;
    m.usedPercent = percentOf(m.used, m.total);
    return m;
}

std::vector<std::pair<std::string, std::string>> parseMounts(std::string_view mounts) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in{std::string(mounts)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, path, type;
        // Split first, decode after: an escaped blank keeps the path in one field, while a decoded
        // one would break it in two. Lines with fewer than three fields are dropped.
        if (fields >> device >> path >> type) out.emplace_back(decodeMountField(path), type);
    }
    return out;
}

// Rounds by printing and reading back: 33.3333 becomes "33.33", then 33.33. NaN and infinity
// become 0, as JSON has no number for them.
double twoDecimals(double value) {
    if (!std::isfinite(value)) return 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return std::strtod(text, nullptr);
}

RuntimeInfo runtimeInfo() {
    RuntimeInfo r;
    // Takes the two year digits: 202002 / 100 is 2020, and 2020 % 100 gives "C++20".
    r.name = "C++" + std::to_string(__cplusplus / 100 % 100);
#if defined(__clang__)
    r.version = "clang " __clang_version__;
#elif defined(__GNUC__)
    r.version = "GCC " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
                std::to_string(__GNUC_PATCHLEVEL__);
#endif
#if defined(_GLIBCXX_RELEASE)
    r.name += " (libstdc++)";
    r.version += ", libstdc++ " + std::to_string(_GLIBCXX_RELEASE) + " (" + std::to_string(__GLIBCXX__) + ")";
#elif defined(_LIBCPP_VERSION)
    r.name += " (libc++)";
    r.version += ", libc++ " + std::to_string(_LIBCPP_VERSION);
#endif
    // The folder of the standard library this process has loaded.
    std::istringstream maps(readFile("/proc/self/maps"));
    std::string line;
    while (std::getline(maps, line)) {
        // The path is the last field of a maps line and starts at its first slash; anonymous
        // mappings have none.
        size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        std::filesystem::path file = line.substr(slash);
        const std::string name = file.filename().string();
        // A prefix test, since the loaded file usually carries a version, as in "libstdc++.so.6".
        // With a statically linked library nothing matches and home stays empty.
        if (name.rfind("libstdc++.so", 0) == 0 || name.rfind("libc++.so", 0) == 0) {
            r.home = file.parent_path().string();
            break;
        }
    }
    return r;
}

// `sample` is the pause between the two processor readings in info(). The run time counts from
// this construction.
ServerInfoService::ServerInfoService(std::chrono::milliseconds sample)
    : sample_(sample), startTime_(nowSeconds()) {}

std::optional<DiskUsage> ServerInfoService::diskUsage(const std::string& path, const std::string& fstype) {
    struct statvfs s {};
    if (statvfs(path.c_str(), &s) != 0) return std::nullopt;
    return diskUsageOf(path, fstype, s);
}

DiskUsage ServerInfoService::diskUsageOf(const std::string& path, const std::string& fstype,
                                         const struct statvfs& s) {
    DiskUsage d;
    d.path = path;
    d.fstype = fstype;
    // Block counts are in units of f_frsize; f_bsize stands in when that is 0.
    const uint64_t unit = s.f_frsize != 0 ? s.f_frsize : s.f_bsize;
    const uint64_t blocks = s.f_blocks;
    // More free blocks than blocks in total would make the unsigned subtraction below wrap.
    const uint64_t unused = std::min<uint64_t>(s.f_bfree, blocks);
    d.total = blocks * unit;
    d.used = (blocks - unused) * unit;
    // f_bavail leaves out blocks reserved for the superuser, so used plus free can be less than
    // the total.
    d.free = std::min<uint64_t>(s.f_bavail, unused) * unit;
    // Measured against what ordinary users can fill. With 100 blocks, 10 free and 5 of those
    // available, 90 are used and the share is 90 of 95, or 94.74 percent.
    d.usedPercent = twoDecimals(percentOf(d.used, d.used + d.free));
    d.inodesTotal = s.f_files;
    d.inodesFree = std::min<uint64_t>(s.f_ffree, s.f_files);
    d.inodesUsed = d.inodesTotal - d.inodesFree;
    // File systems that report no inode count get 0 percent here.
    d.inodesUsedPercent = percentOf(d.inodesUsed, d.inodesTotal);
    return d;
}

std::vector<DiskUsage> ServerInfoService::disks() {
    std::vector<DiskUsage> out;
    for (const auto& [path, type] : parseMounts(readFile("/proc/self/mounts"))) {
        // A mount that cannot be queried is left out, and the others keep the order of the mount
        // table.
        if (auto usage = diskUsage(path, type)) out.push_back(std::move(*usage));
    }
    return out;
}

Json ServerInfoService::info() const {
    const int cpuNum = usableProcessors();

    double cpuUsed = 0;
    if (auto before = parseCpuTimes(readFile("/proc/stat"))) {
        // Reached only if the first reading parsed, so a host without the figure costs no wait.
        std::this_thread::sleep_for(sample_);
        if (auto after = parseCpuTimes(readFile("/proc/stat")))
            cpuUsed = twoDecimals(busyPercent(*before, *after));
    }

    double avg5 = 0, avg15 = 0;
    if (auto load = parseLoadAvg(readFile("/proc/loadavg"))) {
        // Index 0, the one-minute average, is not reported; 1 and 2 are the five- and
        // fifteen-minute ones.
        avg5 = twoDecimals((*load)[1]);
        avg15 = twoDecimals((*load)[2]);
    }

    // Falls back to an empty record; the process share below checks for its zero total.
    MemoryFigures mem = parseMemInfo(readFile("/proc/meminfo")).value_or(MemoryFigures{});

    // What this process holds of the host's memory: its resident set.
    const uint64_t processBytes = statusBytes(readFile("/proc/self/status"), "VmRSS").value_or(0);
    const double processUsage = mem.total == 0 ? 0.0 : twoDecimals(percentOf(processBytes, mem.total));

    std::string hostName, osName, arch;
    struct utsname u {};
    if (uname(&u) == 0) {
        hostName = u.nodename;
        osName = u.sysname;
        // The cast to unsigned char matters, as tolower is undefined for negative values. "Linux"
        // becomes "linux".
        for (char& c : osName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        arch = u.machine;
    }

    const RuntimeInfo runtime = runtimeInfo();
    std::error_code ec;
    // The error_code form does not throw when the working directory has been removed; the field is
    // then empty.
    std::string cwd = std::filesystem::current_path(ec).string();
    if (ec) cwd.clear();

    Json diskList = Json::array();
    for (const auto& d : disks()) {
        diskList.push_back({{"path", d.path},
                            {"fstype", d.fstype},
                            {"total", d.total},
                            {"free", d.free},
                            {"used", d.used},
                            {"usedPercent", d.usedPercent},
                            {"inodesTotal", d.inodesTotal},
                            {"inodesUsed", d.inodesUsed},
                            {"inodesFree", d.inodesFree},
                            {"inodesUsedPercent", d.inodesUsedPercent}});
    }

    const int64_t now = nowSeconds();
    return Json{{"cpuNum", cpuNum},
                {"cpuUsed", cpuUsed},
                {"cpuAvg5", avg5},
                {"cpuAvg15", avg15},
                {"memTotal", mem.total},
                {"memUsed", mem.used},
                {"memFree", mem.total - mem.used},
                {"memUsage", twoDecimals(mem.usedPercent)},
                {"goTotal", 0},
                {"goUsed", processBytes},
                {"goFree", 0},
                {"goUsage", processUsage},
                {"sysComputerName", hostName},
                {"sysOsName", osName},
                {"sysComputerIp", monitor::getLocalIp().first},
                {"sysOsArch", arch},
                {"goName", runtime.name},
                {"goVersion", runtime.version},
                {"goStartTime", frame::timeStampToDateTime(startTime_)},
                {"goRunTime", now - startTime_},
                {"goHome", runtime.home},
                {"goUserDir", cwd},
                {"diskList", std::move(diskList)}};
}

// Describes the reply of info() key by key, so a field added, renamed or given another type there
// must be changed here too, disk entries included.
Json ServerInfoService::infoSchema() {
    const Json n = frame::numberSchema();
    const Json t = frame::textSchema();
    Json disk = frame::objectSchema({{"path", t},
                                     {"fstype", t},
                                     {"total", n},
                                     {"free", n},
                                     {"used", n},
                                     {"usedPercent", n},
                                     {"inodesTotal", n},
                                     {"inodesUsed", n},
                                     {"inodesFree", n},
                                     {"inodesUsedPercent", n}});
    return frame::objectSchema({{"cpuNum", n},
                                {"cpuUsed", n},
                                {"cpuAvg5", n},
                                {"cpuAvg15", n},
                                {"memTotal", n},
                                {"memUsed", n},
                                {"memFree", n},
                                {"memUsage", n},
                                {"goTotal", n},
                                {"goUsed", n},
                                {"goFree", n},
                                {"goUsage", n},
                                {"sysComputerName", t},
                                {"sysOsName", t},
                                {"sysComputerIp", t},
                                {"sysOsArch", t},
                                {"goName", t},
                                {"goVersion", t},
                                {"goStartTime", t},
                                {"goRunTime", n},
                                {"goHome", t},
                                {"goUserDir", t},
                                {"diskList", frame::arrayOf(std::move(disk))}});
}

}  // namespace velmo::monitor
