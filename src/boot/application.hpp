#pragma once
// The composition root: reads the settings, then builds, binds, starts and stops the modules by
// walking their list (boot/modules.cpp), and runs the HTTP listeners.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/config.hpp"
#include "frame/http_server.hpp"
#include "frame/router.hpp"
#include "wiring/parts.hpp"

namespace velmo::boot {

inline constexpr const char* kVersion = "2.0.3";

/// Command-line options of the executable.
struct Options {
    std::optional<std::filesystem::path> configFile;  ///< --config FILE
    bool help = false;                                ///< --help, -h
    bool version = false;                             ///< --version, -V
};

/// Reads --config FILE (or --config=FILE), --help, --version and remembers the debug switch option;
/// throws std::invalid_argument for any other argument.
Options parseArgs(int argc, char** argv);

/// The text --help prints.
std::string usageText();

/// True for a path the token check of the /system groups lets through: every path outside /system,
/// and below it the sign-in and sign-out paths (ending in /login or /logout, one trailing "/" ignored).
bool tokenFreePath(std::string_view path);

/// Loads the settings file named by the options or found by the lookup rule; none found gives empty
/// settings. Throws std::runtime_error when a named or found file cannot be parsed.
frame::Config loadConfig(const Options& options, const std::filesystem::path& exeDir);

/// Dotted keys of `config` that no settings reader has asked for so far; after start-up, the typos.
std::vector<std::string> unknownConfigKeys(const frame::Config& config);

/// The two banner lines: text art, then "当前版本： 2.0.3".
std::string bannerText();

class Application {
  public:
    /// Runs the start-up steps up to and including binding the routes; throws std::runtime_error with
    /// the reason when start-up must stop.
    explicit Application(frame::Config config);
    ~Application();

    /// Starts serving on server.Address (and /metrics on server.MetricsAddress when set).
    void start();
    /// The port it listens on (after start).
    uint16_t port() const;
    /// The port of the /metrics listener (after start), 0 when /metrics is served on port().
    uint16_t metricsPort() const;
    /// Serves until SIGINT/SIGTERM or stop().
    void waitForStop();
    /// Stops within server.StopTimeoutMs: no new connections, requests in flight answered, queued log
    /// rows written or spooled; the last log line gives the rows not written. Only the first call acts.
    void stop();

    frame::Router& router() { return router_; }
    const frame::Config& config() const { return config_; }

    /// The part of type T a module built (a service, say); throws std::logic_error when none did.
    template <class T>
    T& get() const {
        return parts_->get<T>();
    }

  private:
    void bindRoutes();
    void bindGeneratedModules(const frame::Group& system);

    frame::Config config_;
    frame::Router router_;
    frame::Router metricsRouter_;  // the /metrics listener's, with server.MetricsAddress
    std::unique_ptr<wiring::Parts> parts_;
    bool stopped_ = false;
    // Declared after the parts, so that the listeners stop before the parts their handlers use go.
    std::unique_ptr<frame::HttpServer> metricsServer_;
    std::unique_ptr<frame::HttpServer> server_;
};

}  // namespace velmo::boot
