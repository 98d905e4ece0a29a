// /healthz, /readyz and /metrics of the running application: answered without a token, without an
// operation-log row and outside the API description, the figures readable by Prometheus's own checker and
// moving by what was asked.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "audit/oper_log_service.hpp"
#include "monitor/readiness.hpp"
#include "support/app_fixture.hpp"

namespace velmo::monitor {
namespace {

namespace fs = std::filesystem;
using test::HttpClient;

/// The samples of a scrape by series ("name{labels}"); a line that is neither a comment nor a sample
/// fails the test.
std::map<std::string, double> samples(const std::string& text) {
    std::map<std::string, double> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.rfind(' ');
        EXPECT_NE(space, std::string::npos) << line;
        if (space == std::string::npos) continue;
        out[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return out;
}

/// Runs promtool's check of the exposition format and its naming rules over `text`; its output when it
/// finds anything, else "".
std::string promtoolRefusal(const std::string& text) {
    const fs::path file =
        fs::temp_directory_path() / ("velmo_metrics_" + std::to_string(::getpid()) + ".txt");
    std::ofstream(file) << text;
    const std::string command = "promtool check metrics < '" + file.string() + "' 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "promtool could not be started";
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    fs::remove(file);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "promtool is not installed: " + output;
    // Exit 3 would be lint findings only (names, help texts); the figures are held to those too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return output;
    return "";
}

class HealthMetricsTest : public test::AppFixture {
  protected:
    std::map<std::string, double> scrape(uint16_t port, const test::HeaderList& headers = {}) {
        HttpClient c(port);
        auto reply = c.request("GET", "/metrics", "", headers);
        EXPECT_EQ(reply.status, 200u) << reply.body;
        EXPECT_EQ(reply.header("Content-Type").value_or(""), "text/plain; version=0.0.4; charset=utf-8");
        last_ = reply.body;
        return samples(reply.body);
    }
    uint64_t operLogRows() {
        return rows("SELECT COUNT(*) AS n FROM sys_oper_log").at(0).getU64("n").value_or(0);
    }

    std::string last_;
};

TEST_F(HealthMetricsTest, ProbesAnswerWithoutTokenAndLeaveNoOperationLogRow) {
    startApp();
    const uint64_t before = operLogRows();
    auto health = client().request("GET", "/healthz");
    EXPECT_EQ(health.status, 200u);
    EXPECT_EQ(health.json(), Json::parse(R"({"status":"ok"})"));
    EXPECT_EQ(health.header("Content-Type").value_or(""), "application/json");
    EXPECT_TRUE(health.header("X-Request-Id").has_value());
    auto ready = client().request("GET", "/readyz");
    EXPECT_EQ(ready.status, 200u) << ready.body;
    EXPECT_EQ(ready.json(), Json::parse(R"({"status":"ok","failing":[]})"));
    EXPECT_EQ(client().request("GET", "/metrics").status, 200u);
    EXPECT_EQ(client().request("HEAD", "/healthz").status, 200u);
    // Only these exact paths and reads: the rest is the plain not-found.
    EXPECT_EQ(client().request("POST", "/healthz").status, 404u);
    EXPECT_EQ(client().request("GET", "/healthz/more").status, 404u);
    app().get<audit::OperLogService>().waitIdle();
    EXPECT_EQ(operLogRows(), before);
    const Json paths = client().request("GET", "/swagger/swagger.json").json()["paths"];
    for (const char* path : {"/healthz", "/readyz", "/metrics"}) EXPECT_FALSE(paths.contains(path)) << path;
}

TEST_F(HealthMetricsTest, CountersMoveByTheRequestsMadeAndPromtoolReadsTheText) {
    startApp();
    const std::string token = signIn();
    client().request("GET", "/captcha/get");
    auto first = scrape(app().port());
    for (int i = 0; i < 3; ++i) client().request("GET", "/healthz");
    client().request("GET", "/no/such/path");
    const int refused = call("GET", "/system/monitor/server/info", "")["code"].get<int>();
    ASSERT_EQ(call("GET", "/system/monitor/server/info", token)["code"], 0);
    auto second = scrape(app().port());

    auto moved = [&](const std::string& series) { return second[series] - first[series]; };
    EXPECT_EQ(moved(R"(velmo_http_requests_total{group="/healthz",status="2xx"})"), 3);
    EXPECT_EQ(moved(R"(velmo_http_request_duration_seconds_count{group="/healthz"})"), 3);
    EXPECT_EQ(moved(R"(velmo_http_request_duration_seconds_bucket{group="/healthz",le="+Inf"})"), 3);
    // The first scrape counts itself only after its text was made, so it is in the second one.
    EXPECT_EQ(moved(R"(velmo_http_requests_total{group="/metrics",status="2xx"})"), 1);
    EXPECT_EQ(moved(R"(velmo_http_requests_total{group="unmatched",status="4xx"})"), 1);
    EXPECT_EQ(moved(R"(velmo_http_requests_total{group="/system/monitor/server",status="2xx"})"), 2);
    EXPECT_EQ(moved("velmo_http_replies_total{code=\"" + std::to_string(refused) + "\"}"), 1);
    EXPECT_EQ(moved(R"(velmo_http_replies_total{code="0"})"), 1);
    EXPECT_GE(second[R"(velmo_sign_ins_total{result="success"})"], 1);
    EXPECT_GE(second[R"(velmo_captchas_total{result="issued"})"], 1);
    EXPECT_GE(second["velmo_db_pool_size"], 1);
    EXPECT_GE(second["velmo_db_pool_open"], 1);
    EXPECT_EQ(second["velmo_ready"], 1);
    EXPECT_GT(second["process_resident_memory_bytes"], 0);
    EXPECT_GT(second["process_threads"], 1);
    EXPECT_GE(second["velmo_http_connections"], 1);
    // Every /system call so far wrote its row (the sign-in's and the two server-info calls').
    app().get<audit::OperLogService>().waitIdle();
    auto third = scrape(app().port());
    EXPECT_GE(third["velmo_oplog_rows_written_total"] - first["velmo_oplog_rows_written_total"], 1);
    // Paths never become labels: the series of a path asked for once are not there.
    EXPECT_EQ(last_.find("/no/such/path"), std::string::npos);
    EXPECT_EQ(promtoolRefusal(last_), "") << last_;
}

TEST_F(HealthMetricsTest, TheTokenGuardsMetricsOnly) {
    test::AppOptions options;
    options.serverToml = "MetricsToken = \"scrape-Secret-1\"";
    startApp(options);
    EXPECT_EQ(client().request("GET", "/metrics").status, 401u);
    EXPECT_EQ(client().request("GET", "/metrics", "", {{"Authorization", "Bearer scrape-Secret-2"}}).status,
              401u);
    EXPECT_EQ(client().request("GET", "/metrics", "", {{"Authorization", "scrape-Secret-1"}}).status, 401u);
    scrape(app().port(), {{"Authorization", "Bearer scrape-Secret-1"}});
    EXPECT_EQ(client().request("GET", "/healthz").status, 200u);
}

TEST_F(HealthMetricsTest, AMetricsAddressMovesTheRouteToAListenerOfItsOwn) {
    test::AppOptions options;
    options.serverToml = "MetricsAddress = \"127.0.0.1:0\"";
    startApp(options);
    ASSERT_NE(app().metricsPort(), 0);
    ASSERT_NE(app().metricsPort(), app().port());
    EXPECT_EQ(client().request("GET", "/metrics").status, 404u);
    auto figures = scrape(app().metricsPort());
    EXPECT_GT(figures.count("process_open_fds"), 0u);
    HttpClient metricsClient(app().metricsPort());
    EXPECT_EQ(metricsClient.request("GET", "/healthz").status, 404u) << "only /metrics there";
}

TEST(ReadinessProbeTest, NamesTheDatabaseAndEveryQueueAboveItsHighWaterMark) {
    ReadinessSettings settings;
    settings.database.socket = "/nonexistent/velmo-test.sock";  // refused at once
    size_t operLog = 89;
    settings.queues.push_back({"operation log", [&] { return operLog; }, 100});
    settings.queues.push_back({"login log", [] { return size_t{2000}; }, 2000});
    settings.interval = std::chrono::hours(1);  // only the rounds asked for here
    ReadinessProbe probe(std::move(settings));
    probe.probe();
    EXPECT_EQ(probe.failing(), (std::vector<std::string>{"database", "login log"}));
    operLog = 90;
    EXPECT_EQ(probe.failing(), (std::vector<std::string>{"database", "operation log", "login log"}));
}

}  // namespace
}  // namespace velmo::monitor
