#pragma once
// The Redis server of the tests, named by VELMO_TEST_REDIS_HOST and VELMO_TEST_REDIS_PORT. Tests share it
// and run in parallel, so each one works below a key prefix of its own and deletes its keys at the end.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "cache/redis_pool.hpp"
#include "crypto/crypto.hpp"

namespace velmo::test {

/// Settings for the test server, or nullopt when the variables are not set.
inline std::optional<cache::RedisSettings> testRedisSettings() {
    const char* host = std::getenv("VELMO_TEST_REDIS_HOST");
    const char* port = std::getenv("VELMO_TEST_REDIS_PORT");
    if (!host || !*host || !port || !*port) return std::nullopt;
    cache::RedisSettings s;
    s.address = std::string(host) + ":" + port;
    s.poolSize = 4;
    return s;
}

/// A unique prefix for one test's keys.
inline std::string uniqueKeyPrefix(std::string_view what) {
    return "velmo-test:" + std::string(what) + ":" + crypto::randomSalt(12) + ":";
}

/// Deletes every key matching `pattern`; KEYS is fine on the small private test server.
inline void deleteKeys(cache::RedisPool& pool, const std::string& pattern) {
    cache::RedisReply keys = pool.command({"KEYS", pattern});
    for (const auto& key : keys.texts()) {
        if (key) pool.command({"DEL", *key});
    }
}

}  // namespace velmo::test
