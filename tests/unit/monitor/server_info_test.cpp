// The monitor's readings: the /proc texts it parses, and the invariants of what it reports for this host.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "monitor/server_info_service.hpp"

namespace velmo::monitor {
namespace {

TEST(ServerInfoTest, ParsesProcTexts) {
    auto cpu = parseCpuTimes("cpu  100 5 50 800 20 3 2 0 0 0\ncpu0 1 2 3 4\n");
    ASSERT_TRUE(cpu.has_value());
    // The columns add up to 980; taking off 800 idle and 20 iowait leaves 160 busy.
    EXPECT_EQ(cpu->total, 980u);
    EXPECT_EQ(cpu->busy, 160u);  // everything but idle and iowait
    // A per-core line does not stand in for the summed "cpu" line, so a text without that line
    // gives no reading.
    EXPECT_FALSE(parseCpuTimes("cpu0 1 2 3 4\n").has_value());
    EXPECT_FALSE(parseCpuTimes("").has_value());
    // Each sample is busy, then total. Busy grows by 50 while total grows by 100, hence 50
    // percent. Two equal samples have a total difference of 0, which must give 0 and not a
    // division by zero.
    EXPECT_DOUBLE_EQ(busyPercent({100, 1000}, {150, 1100}), 50.0);
    EXPECT_DOUBLE_EQ(busyPercent({100, 1000}, {100, 1000}), 0.0) << "no time passed";

    auto load = parseLoadAvg("0.52 1.07 2.50 2/345 6789\n");
    ASSERT_TRUE(load.has_value());
    EXPECT_DOUBLE_EQ((*load)[1], 1.07);
    EXPECT_DOUBLE_EQ((*load)[2], 2.50);
    EXPECT_FALSE(parseLoadAvg("").has_value()) << "unreadable load gives none, so both figures stay 0";

    // With MemAvailable present, MemFree plays no part: 1000 - 250 = 750 kB used, times 1024 is
    // 768000 bytes, or 75 percent of the total.
    auto mem = parseMemInfo("MemTotal:  1000 kB\nMemFree:  100 kB\nMemAvailable:  250 kB\n");
    ASSERT_TRUE(mem.has_value());
    EXPECT_EQ(mem->total, 1024000u);
    EXPECT_EQ(mem->used, 768000u);
    EXPECT_DOUBLE_EQ(mem->usedPercent, 75.0);
    // Without MemAvailable, the free, buffer and cache figures together take its place: 100 + 100
    // + 200 = 400 kB, which leaves 600 kB used.
    auto old = parseMemInfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 100 kB\nCached: 200 kB\n");
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->used, 600u * 1024);
    // Nothing can be worked out without MemTotal, so the result is empty, not a set of zeros.
    EXPECT_FALSE(parseMemInfo("MemFree: 1 kB\n").has_value());

    EXPECT_EQ(statusBytes("Name:\tvelmo\nVmRSS:\t   2048 kB\n", "VmRSS"), 2048u * 1024);
    EXPECT_FALSE(statusBytes("Name:\tvelmo\n", "VmRSS").has_value());

    // The mount table writes a blank inside a path as \040, which the parser must turn back into a
    // blank. Each result pairs the mount point with the file system type; the device is dropped.
    auto mounts = parseMounts("/dev/sda1 / ext4 rw 0 0\ntmpfs /mnt/with\\040blank tmpfs rw 0 0\n");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0], (std::pair<std::string, std::string>{"/", "ext4"}));
    EXPECT_EQ(mounts[1].first, "/mnt/with blank");

    // Rounds to the nearest hundredth instead of cutting off, which would give 12.34.
    EXPECT_DOUBLE_EQ(twoDecimals(12.3456), 12.35);
    EXPECT_DOUBLE_EQ(twoDecimals(0.004), 0.0);
}

TEST(ServerInfoTest, ReportsConsistentFiguresOfThisHost) {
    ServerInfoService service(std::chrono::milliseconds(50));
    const Json info = service.info();

    const std::vector<std::string> keys = {
        "cpuNum",          "cpuUsed",   "cpuAvg5",       "cpuAvg15",  "memTotal", "memUsed",
        "memFree",         "memUsage",  "goTotal",       "goUsed",    "goFree",   "goUsage",
        "sysComputerName", "sysOsName", "sysComputerIp", "sysOsArch", "goName",   "goVersion",
        "goStartTime",     "goRunTime", "goHome",        "goUserDir", "diskList"};
    // Comparing whole vectors pins the order of the keys as well as their names, so adding,
    // dropping or moving a key fails here.
    std::vector<std::string> got;
    for (const auto& [k, v] : info.items()) got.push_back(k);
    EXPECT_EQ(got, keys);

    EXPECT_GE(info["cpuNum"].get<int>(), 1);
    for (const char* key : {"cpuUsed", "memUsage", "goUsage"}) {
        EXPECT_GE(info[key].get<double>(), 0.0) << key;
        EXPECT_LE(info[key].get<double>(), 100.0) << key;
    }
    EXPECT_GT(info["memTotal"].get<uint64_t>(), 0u);
    // Memory must add up to the exact byte, unlike the disk figures below, where reserved blocks
    // may leave a gap.
    EXPECT_EQ(info["memUsed"].get<uint64_t>() + info["memFree"].get<uint64_t>(),
              info["memTotal"].get<uint64_t>());
    // The total and free figures of this group stay at 0; only the used one carries a measurement.
    EXPECT_EQ(info["goTotal"], 0);
    EXPECT_EQ(info["goFree"], 0);
    EXPECT_GT(info["goUsed"].get<uint64_t>(), 0u) << "the process's resident memory";
    EXPECT_NE(info["goName"].get<std::string>().find("C++"), std::string::npos);
    EXPECT_NE(info["goVersion"].get<std::string>().find("libstdc++"), std::string::npos);
    EXPECT_FALSE(info["goHome"].get<std::string>().empty()) << "the folder of the loaded libstdc++";
    EXPECT_EQ(info["sysOsName"], "linux");
    EXPECT_FALSE(info["goUserDir"].get<std::string>().empty());
    EXPECT_GE(info["goRunTime"].get<int64_t>(), 0);

    ASSERT_FALSE(info["diskList"].empty());
    // Set once some entry has the path "/", and checked after the loop because the position of
    // that entry in the list is not fixed.
    bool root = false;
    for (const Json& d : info["diskList"]) {
        SCOPED_TRACE(d.dump());
        root = root || d["path"] == "/";
        // Blocks reserved for the system user are neither used nor free.
        EXPECT_LE(d["used"].get<uint64_t>() + d["free"].get<uint64_t>(), d["total"].get<uint64_t>());
        // Inodes have no reserved share in these figures, so used and free must equal the total
        // exactly.
        EXPECT_EQ(d["inodesUsed"].get<uint64_t>() + d["inodesFree"].get<uint64_t>(),
                  d["inodesTotal"].get<uint64_t>());
        for (const char* key : {"usedPercent", "inodesUsedPercent"}) {
            EXPECT_GE(d[key].get<double>(), 0.0);
            EXPECT_LE(d[key].get<double>(), 100.0);
        }
    }
    EXPECT_TRUE(root) << "the root file system is listed";

    // The start time is fixed when the reader is made.
    const Json again = service.info();
    EXPECT_EQ(again["goStartTime"], info["goStartTime"]);
    // Both readings may fall into the same unit of time, so an equal run time is accepted.
    EXPECT_GE(again["goRunTime"].get<int64_t>(), info["goRunTime"].get<int64_t>());
}

TEST(ServerInfoTest, AnUnreadablePathIsNoPartition) {
    // A path that cannot be read gives an empty result, which keeps it apart from a real file
    // system whose figures are zero.
    EXPECT_FALSE(ServerInfoService::diskUsage("/no/such/mount/point", "ext4").has_value());
    auto root = ServerInfoService::diskUsage("/", "rootfs");
    ASSERT_TRUE(root.has_value());
    EXPECT_LE(root->used + root->free, root->total) << "reserved blocks are neither used nor free";
}

// The statvfs record is filled by hand, so the expected numbers do not depend on the host's disks.
TEST(ServerInfoTest, DiskFreeIsWhatAnOrdinaryProcessMayUse) {
    struct statvfs s {};
    s.f_frsize = 4096;
    s.f_blocks = 1000;
    s.f_bfree = 100;  // 50 of them reserved for the system user
    s.f_bavail = 50;
    s.f_files = 10;
    s.f_ffree = 4;
    const DiskUsage d = ServerInfoService::diskUsageOf("/data", "ext4", s);
    // In blocks of 4096 bytes: 1000 in total, 1000 - 100 = 900 used, and 50 free, taken from
    // f_bavail and not f_bfree.
    EXPECT_EQ(d.total, 4096000u);
    EXPECT_EQ(d.used, 3686400u);
    EXPECT_EQ(d.free, 204800u);
    // 900 / (900 + 50) is 94.74 percent; dividing by all 1000 blocks would show 90.
    EXPECT_DOUBLE_EQ(d.usedPercent, 94.74) << "used of used plus free, as df shows it";
    EXPECT_EQ(d.inodesUsed, 6u);

    s.f_bfree = s.f_bavail = 0;  // a full disk
    EXPECT_DOUBLE_EQ(ServerInfoService::diskUsageOf("/data", "ext4", s).usedPercent, 100);
    // Used and free are now both 0, so the percentage has a zero divisor and must come out as 0,
    // not NaN.
    s.f_blocks = 0;  // a pseudo file system without blocks
    EXPECT_DOUBLE_EQ(ServerInfoService::diskUsageOf("/proc", "proc", s).usedPercent, 0);
}

}  // namespace
}  // namespace velmo::monitor
