/*
 * Lays configured values over the defaults of DbSettings; connectTimeoutSec and lockWaitTimeoutSec
 * are not read here and keep theirs.
 */
#include "store/db_settings.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "frame/config.hpp"

namespace velmo::store {

DbSettings fromConfig(const frame::Config& config, std::string_view prefix) {
    const std::string p(prefix);
    auto key = [&p](const char* leaf) { return p + "." + leaf; };
    DbSettings s;
    s.host = config.getString(key("host"), s.host);
    s.port = static_cast<int>(config.getInt(key("port"), s.port));
    s.user = config.getString(key("user"));
    s.pass = config.getString(key("pass"));
    s.name = config.getString(key("name"));
    s.socket = config.getString(key("socket"));
    s.poolSize = static_cast<int>(config.getInt(key("maxOpen"), s.poolSize));
    s.acquireTimeoutMs = static_cast<int>(config.getInt(key("acquireTimeoutMs"), s.acquireTimeoutMs));
    s.ioTimeoutSec = static_cast<int>(config.getInt(key("ioTimeoutSec"), s.ioTimeoutSec));
    // Clamped as int64_t before the cast, so the result fits an int: -5 becomes 0 (no limit), and
    // anything above 86400000 ms, one day, becomes that.
    s.listTimeoutMs = static_cast<int>(
        std::clamp<int64_t>(config.getInt(key("listTimeoutMs"), s.listTimeoutMs), 0, 24 * 3600 * 1000));
    if (s.poolSize < 1) s.poolSize = 1;
    // The password is a secret: deployments keep it out of the settings file.
    if (s.pass.empty()) {
        // getenv returns null for an unset variable, which must not be assigned to a string; pass
        // then stays empty.
        if (const char* env = std::getenv("VELMO_DB_PASSWORD")) s.pass = env;
    }
    return s;
}

}  // namespace velmo::store
