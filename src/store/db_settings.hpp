#pragma once
// Connection settings of the database link "default".

#include <string>
#include <string_view>

namespace velmo::frame {
class Config;
}

namespace velmo::store {

/// Where and how the pool connects. A non-empty `socket` is used instead of host and port.
struct DbSettings {
    std::string host = "127.0.0.1";
    int port = 3306;
    std::string user, pass, name, socket;
    int poolSize = 32;             ///< most connections held open at once (as many as handler threads)
    int connectTimeoutSec = 5;     ///< per connection attempt
    int acquireTimeoutMs = 10000;  ///< longest wait for a free pooled connection
    int ioTimeoutSec = 30;         ///< longest wait for the server to answer or take a statement
    int listTimeoutMs = 10000;     ///< longest run of one statement of a log list on the server (0: none)
    int lockWaitTimeoutSec = 0;    ///< longest wait of a statement for a table or row lock; 0: the server's
};

/// Reads host, port, user, pass, name, socket, maxOpen, acquireTimeoutMs, ioTimeoutSec and listTimeoutMs
/// below `prefix`; absent keys keep the defaults. An empty `pass` is taken from the environment variable
/// VELMO_DB_PASSWORD when that is set.
DbSettings fromConfig(const frame::Config& config, std::string_view prefix = "database.default");

}  // namespace velmo::store
