#pragma once
// The host and process figures of the monitor page, read afresh on every call: processor share and
// load from /proc, memory from /proc/meminfo, the process's own memory from /proc/self/status, host
// facts from uname(2), partitions from /proc/self/mounts with statvfs(3) for each. A figure that cannot
// be read stays 0 or empty; nothing here throws.

#include <sys/statvfs.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/json.hpp"

namespace velmo::monitor {

/// Busy and total jiffies of all processors together (the "cpu" line of /proc/stat).
struct CpuTimes {
    uint64_t busy = 0;
    uint64_t total = 0;
};
/// Physical memory; used is total minus available.
struct MemoryFigures {
    uint64_t total = 0;
    uint64_t used = 0;
    double usedPercent = 0;
};
/// One mounted partition and its usage; free + used == total.
struct DiskUsage {
    std::string path;
    std::string fstype;
    uint64_t total = 0;
    uint64_t free = 0;
    uint64_t used = 0;
    double usedPercent = 0;
    uint64_t inodesTotal = 0;
    uint64_t inodesUsed = 0;
    uint64_t inodesFree = 0;
    double inodesUsedPercent = 0;
};

/// The "cpu" line of a /proc/stat text; nullopt when absent or unreadable.
std::optional<CpuTimes> parseCpuTimes(std::string_view procStat);
/// The busy share in percent between two samples (0 when no time passed).
double busyPercent(const CpuTimes& before, const CpuTimes& after);
/// The 1-, 5- and 15-minute figures of a /proc/loadavg text; nullopt when unreadable.
std::optional<std::vector<double>> parseLoadAvg(std::string_view loadavg);
/// Total and used memory of a /proc/meminfo text (kB lines); nullopt without MemTotal.
std::optional<MemoryFigures> parseMemInfo(std::string_view meminfo);
/// Mount point and file-system type of each line of a /proc/mounts text, octal escapes decoded.
std::vector<std::pair<std::string, std::string>> parseMounts(std::string_view mounts);
/// The value in bytes of a "Name:   N kB" line of a /proc/<pid>/status text; nullopt when absent.
std::optional<uint64_t> statusBytes(std::string_view status, std::string_view name);
/// `value` rounded to two decimals (formatted with two digits, read back).
double twoDecimals(double value);

/// The C++ runtime the server was built with, as the monitor names it.
struct RuntimeInfo {
    std::string name;     ///< "C++20 (libstdc++)" or the like
    std::string version;  ///< compiler and standard-library versions
    std::string home;     ///< folder of the loaded standard library, "" when not found
};
/// The runtime of this build; the library folder is read from /proc/self/maps.
RuntimeInfo runtimeInfo();

/// The monitor's reader. Its start time is taken when it is made, during process start.
class ServerInfoService {
  public:
    /// Samples the processor share over `sample` (one second on the monitor page).
    explicit ServerInfoService(std::chrono::milliseconds sample = std::chrono::seconds(1));

    /// The reply object of the monitor page (keys as the page reads them).
    Json info() const;
    /// The schema of info's reply, for the API description.
    static Json infoSchema();
    /// The usage of every mounted partition whose usage can be read, in mount order.
    static std::vector<DiskUsage> disks();
    /// The usage of the file system holding `path`; nullopt when statvfs fails.
    static std::optional<DiskUsage> diskUsage(const std::string& path, const std::string& fstype);
    /// The usage a statvfs reading gives, as df shows it: free is what an ordinary process may still
    /// use (the blocks reserved for the system user are neither free nor used), used is every block in
    /// use, and the share is used of used plus free.
    static DiskUsage diskUsageOf(const std::string& path, const std::string& fstype, const struct statvfs& s);

  private:
    std::chrono::milliseconds sample_;
    int64_t startTime_;  ///< Unix seconds
};

}  // namespace velmo::monitor
