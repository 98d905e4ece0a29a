// cluster.enabled refuses to start a process that would keep to itself what several processes must
// share: the tagged cache and the token sessions have to live in Redis.

#include <gtest/gtest.h>

#include <string>

#include "boot/application.hpp"
#include "frame/config.hpp"

namespace velmo::boot {
namespace {

TEST(ClusterSettings, StartRefusedUnlessCacheAndSessionsLiveInRedis) {
    const char* kMissing[] = {
        "",
        "[redis]\nopen = true\n",
        "[token.system]\nCacheMode = 2\n",
        "[redis]\nopen = false\n[token.system]\nCacheMode = 2\n",
        "[redis]\nopen = true\n[token.system]\nCacheMode = 1\n",
    };
    for (const char* toml : kMissing) {
        SCOPED_TRACE(toml);
        std::string message;
        try {
            Application app(frame::Config::fromString(std::string("[cluster]\nenabled = true\n") + toml));
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        EXPECT_NE(message.find("redis.open = true"), std::string::npos) << message;
        EXPECT_NE(message.find("token.system.CacheMode = 2"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace velmo::boot
