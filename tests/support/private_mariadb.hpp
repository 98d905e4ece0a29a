#pragma once
// A MariaDB server of one test's own (socket only, in a temporary folder), for tests that stop the
// database under a running application and start it again. Started and stopped with the functions of
// scripts/lib.sh, as scripts/test starts the shared one.

#include <string>

namespace velmo::test {

class PrivateMariaDb {
  public:
    /// Creates and starts the server; throws std::runtime_error when it does not come up.
    PrivateMariaDb();
    /// Stops it and removes its folder.
    ~PrivateMariaDb();
    PrivateMariaDb(const PrivateMariaDb&) = delete;
    PrivateMariaDb& operator=(const PrivateMariaDb&) = delete;

    /// An orderly shutdown; returns once the server has ended.
    void stop();
    /// Starts it again on the same files.
    void start();
    /// Its Unix socket.
    std::string socket() const { return dir_ + "/server/mysqld.sock"; }

  private:
    void run(const char* function) const;

    std::string dir_;
};

}  // namespace velmo::test
