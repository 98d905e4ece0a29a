#pragma once
// The server executable run as a process of its own, for what only a whole process shows: its exit
// after a signal, its last log line, a kill -9 and the next start.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace velmo::test {

class ServerProcess {
  public:
    /// Writes `configText` to `dir`/`name`.toml and starts `binary` with it (the environment is the
    /// test's), its console output going to `dir`/`name`.out.
    ServerProcess(const std::string& binary, const std::string& configText, const std::string& dir,
                  const std::string& name);
    /// Kills the process when it still runs.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// The port it serves on, read from its output once it says so (throws after 60 s without).
    uint16_t port();
    /// Sends a signal.
    void signal(int sig);
    /// Waits up to `timeout` for the process to end; true when it did.
    bool waitExit(std::chrono::milliseconds timeout);
    /// Its console output so far.
    std::string output() const;
    /// The last line of its output that contains `text`, or "".
    std::string lastLineWith(const std::string& text) const;

  private:
    std::string outFile_;
    pid_t pid_ = -1;
    bool ended_ = false;
};

}  // namespace velmo::test
