// The figures of /metrics: the text the registry writes for counters, gauges, histograms and collectors,
// and the request ids the server takes over or makes up.

#include "frame/metrics.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "frame/request_log.hpp"

namespace velmo::frame {
namespace {

using namespace std::chrono_literals;
using metrics::Registry;

// Series that share a name form one family: a single HELP and TYPE pair, then one line for each
// set of labels.
TEST(MetricsTextTest, CountersAndGaugesOneFamilyPerNameWithEscapedLabels) {
    Registry registry;
    registry.counter("demo_requests_total", "Requests.", {{"group", "/a"}}).inc(3);
    registry.counter("demo_requests_total", "Requests.", {{"group", "/b\"\\\n"}}).inc();
    // Asking again for the same name and labels returns the existing counter, so 3 + 1 is written
    // as 4.
    registry.counter("demo_requests_total", "Requests.", {{"group", "/a"}}).inc();  // the same series
    registry.gauge("demo_depth", "Depth with a \\ and\na break.").set(-2);

    // demo_depth was registered last yet is written first: families follow their names, not their
    // registration. Help text escapes the backslash and the line break; label values escape the
    // double quote as well.
    EXPECT_EQ(registry.render(),
              "# HELP demo_depth Depth with a \\\\ and\\na break.\n"
              "# TYPE demo_depth gauge\n"
              "demo_depth -2\n"
              "# HELP demo_requests_total Requests.\n"
              "# TYPE demo_requests_total counter\n"
              "demo_requests_total{group=\"/a\"} 4\n"
              "demo_requests_total{group=\"/b\\\"\\\\\\n\"} 1\n");
}

TEST(MetricsTextTest, HistogramBucketsAreCumulativeAndEndWithInfAndCount) {
    Registry registry;
    // Upper bounds in seconds, in rising order; the +Inf bucket is added without being listed.
    const double bounds[] = {0.001, 0.01};
    auto& h = registry.histogram("demo_seconds", "Durations.", {{"group", "/"}}, bounds);
    h.observe(500us);  // first bucket
    h.observe(1ms);    // on the bound: still the first
    h.observe(5ms);
    h.observe(2s);  // above every bound

    // Each bucket also counts what the smaller ones hold: 2, then 3, then all 4. The sum is 0.0005
    // + 0.001 + 0.005 + 2 = 2.0065 seconds.
    EXPECT_EQ(registry.render(),
              "# HELP demo_seconds Durations.\n"
              "# TYPE demo_seconds histogram\n"
              "demo_seconds_bucket{group=\"/\",le=\"0.001\"} 2\n"
              "demo_seconds_bucket{group=\"/\",le=\"0.01\"} 3\n"
              "demo_seconds_bucket{group=\"/\",le=\"+Inf\"} 4\n"
              "demo_seconds_sum{group=\"/\"} 2.0065\n"
              "demo_seconds_count{group=\"/\"} 4\n");
}

TEST(MetricsTextTest, CollectorsWriteAtEachScrapeUntilTheirHandleGoes) {
    Registry registry;
    int depth = 1;
    {
        // The lambda holds depth by reference and runs during render(), so the handle must go
        // before what it captures does. Here the block's end unregisters it.
        auto handle = registry.collect([&](metrics::Sink& sink) {
            sink.gauge("demo_queue", "Queue.", {{"queue", "a"}}, depth);
            sink.gauge("demo_queue", "Queue.", {{"queue", "b"}}, depth * 2);
            sink.counter("demo_queue", "Queue.", {}, 9);  // another type under the name: left out
        });
        // Changed after registration: the 5 and 10 below show that values are read at the scrape.
        depth = 5;
        EXPECT_EQ(registry.render(),
                  "# HELP demo_queue Queue.\n# TYPE demo_queue gauge\n"
                  "demo_queue{queue=\"a\"} 5\ndemo_queue{queue=\"b\"} 10\n");
    }
    EXPECT_EQ(registry.render(), "");
}

TEST(MetricsTextTest, ANameIsOfOneKindOnly) {
    Registry registry;
    registry.counter("demo_total", "Demo.");
    // The first registration fixes the kind. A direct clash throws, unlike a collector's clashing
    // line, which is skipped.
    EXPECT_THROW(registry.gauge("demo_total", "Demo."), std::logic_error);
}

TEST(MetricsTextTest, ProcessFiguresAreThere) {
    Registry registry;
    // The handle has to live past render(); as a discarded temporary it would unregister the
    // collector at once.
    auto handle = registry.collect(metrics::collectProcess);
    const std::string text = registry.render();
    for (const char* name : {"process_resident_memory_bytes ", "process_open_fds ", "process_threads ",
                             "process_start_time_seconds ", "process_cpu_seconds_total "}) {
        // The leading line break and the trailing space in the name pick out the sample line
        // itself, since HELP and TYPE lines have the name after other text.
        EXPECT_NE(text.find(std::string("\n") + name), std::string::npos) << name << "\n" << text;
    }
}

TEST(RequestIdTest, ASafeClientIdIsKeptAnythingElseIsReplaced) {
    EXPECT_EQ(requestIdFor("abc-DEF_123.x:y"), "abc-DEF_123.x:y");
    EXPECT_EQ(requestIdFor(std::string(kMaxRequestIdBytes, 'a')), std::string(kMaxRequestIdBytes, 'a'));
    std::set<std::string> made;
    // Refused in turn: empty, one byte over the limit, a space, a line break, a quote with a
    // brace, and bytes outside ASCII.
    for (const std::string given :
         {std::string(), std::string(kMaxRequestIdBytes + 1, 'a'), std::string("a b"), std::string("x\ny"),
          std::string("id\"}"), std::string("\xe4\xbd\xa0")}) {
        const std::string id = requestIdFor(given);
        EXPECT_NE(id, given);
        EXPECT_EQ(id.size(), 16u) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        made.insert(id);
    }
    // The set swallows duplicates, so six entries for six inputs mean that no id came twice.
    EXPECT_EQ(made.size(), 6u) << "made-up ids repeat";
}

}  // namespace
}  // namespace velmo::frame
