// The example settings file against the readers of the whole application: every key it shows is one
// that some part of the server asks for, so a start from it warns about no unknown key.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "boot/application.hpp"
#include "frame/config.hpp"
#include "store/db_pool.hpp"
#include "support/test_db.hpp"

namespace velmo::boot {
namespace {

void replaceOnce(std::string& text, std::string_view from, std::string_view to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << "the example no longer holds " << from;
    text.replace(at, from.size(), to);
}

TEST(ConfigExample, EveryKeyOfTheExampleIsReadByTheApplication) {
    std::string text = test::repoFileText("config/config.example.toml");
    // The example leaves the cipher key to scripts/run; its log folder is empty (standard output only).
    replaceOnce(text, "EncryptKey = \"\"", "EncryptKey = \"0123456789abcdef\"");
    {
        // Building the application reads every setting; it opens no connection before serving.
        Application app(frame::Config::fromString(text, "config.example.toml"));
        EXPECT_EQ(unknownConfigKeys(app.config()), std::vector<std::string>{});
    }
    store::Db::setDefault(nullptr);
}

}  // namespace
}  // namespace velmo::boot
