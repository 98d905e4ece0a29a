// The checks an upload passes before it is stored, and the names it is stored under.

#include "upload/upload_rules.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "frame/api_error.hpp"

namespace velmo::upload {
namespace {

TEST(UploadRulesTest, ExtensionCheck) {
    const struct {
        const char* name;
        const char* allowed;
        bool ok;
    } cases[] = {
        {"a.png", "jpg,png", true},   {"a.PNG", "jpg,png", true},  // letter case is ignored
        {"a.png", "JPG,PNG", true},   {"a.b.PNG", "png", true},    // the text after the last dot
        {"a.png", "jpg, png", false},                              // items are not trimmed
        {"a. png", "jpg, png", true},  // ... so a blank extension matches a blank item
        {"a.png.exe", "png", false},  {"png", "jpg,png", true},  // no dot: the whole name is the extension
        {"photo", "jpg,png", false},  {"a.", "jpg,png", false},  // an empty extension
        {"a.", "jpg,,png", true},                                // ... matches only an empty item
        {"a.jpeg", "jpg", false},     {"a.pn", "png", false},
        {"a.ÄBC", "äbc", true},  // letters beyond ASCII fold too
        {"a.ΣΑ", "σα", true},         {"a.ДОК", "док", true},
        {"a.png", "", false},         {"dir/x.png", "png", true},
        {"x.png/evil", "png", false},  // the extension is "png/evil"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in [" + c.allowed + "]");
        EXPECT_EQ(checkFileType(c.name, c.allowed), c.ok);
    }
}

TEST(UploadRulesTest, SizeNotation) {
    const struct {
        const char* value;
        uint64_t bytes;  // 0: refused
        std::string_view message;
    } cases[] = {
        {"2m", 2097152, {}},       {"2M", 2097152, {}},
        {"2MB", 2097152, {}},      {"2mB", 2097152, {}},
        {"512k", 524288, {}},      {"512KB", 524288, {}},
        {"100", 100, {}},          {"1.5M", 0, kSizeNotation},
        {"1 M", 0, kSizeNotation}, {" 1M", 0, kSizeNotation},
        {"M", 0, kSizeNotation},   {"", 0, kSizeNotation},
        {"-1", 0, kSizeNotation},  {"10M ", 0, kSizeNotation},
        {"1G", 0, kSizeUnit},      {"1B", 0, kSizeUnit},
        {"1KIB", 0, kSizeUnit},    {"0", 0, kSizeUnit},
        {"0M", 0, kSizeUnit},      {"99999999999999999999999M", UINT64_MAX, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.bytes != 0) {
            EXPECT_EQ(sizeLimitOf(c.value), c.bytes);
        } else {
            try {
                sizeLimitOf(c.value);
                ADD_FAILURE() << "accepted";
            } catch (const frame::ApiError& e) {
                EXPECT_EQ(e.what(), std::string(c.message));
            }
        }
    }
    // The limit itself passes, one byte more does not.
    EXPECT_TRUE(checkSize("1K", 1024));
    EXPECT_FALSE(checkSize("1K", 1025));
    EXPECT_TRUE(checkSize("1K", 0));
}

TEST(UploadRulesTest, StoredNamesKeepTheExtensionAndNothingElseOfTheClientName) {
    const struct {
        const char* name;
        const char* ext;
    } cases[] = {
        {"Photo.JPG", ".JPG"},
        {"a.b.PNG", ".PNG"},
        {"noext", ""},
        {"../../etc/passwd", ""},
        {"../../x.png", ".png"},
        {"dir.d/file", ""},  // the final path element has no dot
        {"c:\\temp\\a.txt", ".txt"},
        {"..\\..\\b.gif", ".gif"},
        {".hidden", ".hidden"},
    };
    const std::regex shape("^[0-9a-z]{12}[0-9a-z]{6}(\\.[^/\\\\]*)?$");
    std::set<std::string> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storedExtension(c.name), c.ext);
        const std::string stored = storedName(c.name);
        EXPECT_TRUE(std::regex_match(stored, shape)) << stored;
        EXPECT_EQ(stored.substr(18), c.ext);
        EXPECT_TRUE(seen.insert(stored).second) << "names repeat";
    }
}

TEST(UploadRulesTest, Base36) {
    EXPECT_EQ(base36(0), "0");
    EXPECT_EQ(base36(35), "z");
    EXPECT_EQ(base36(36), "10");
    // Nanosecond times from 1974 to 2120 have twelve base-36 digits.
    EXPECT_EQ(base36(uint64_t{157766400} * 1000000000).size(), 12u);   // 1975-01-01
    EXPECT_EQ(base36(uint64_t{4733510400} * 1000000000).size(), 12u);  // 2120-01-01
}

TEST(UploadRulesTest, CaseFolding) {
    EXPECT_EQ(foldCase("PnG"), "png");
    EXPECT_EQ(foldCase("ÀÉÎÕÜ×"), "àéîõü×");
    EXPECT_EQ(foldCase("ĀĹŽŸ"), "āĺžÿ");
    EXPECT_EQ(foldCase("ΑΩЁЯ"), "αωёя");
    EXPECT_EQ(foldCase("中文"), "中文");
    EXPECT_EQ(foldCase(std::string("\xff\xfe"
                                   "A",
                                   3)),
              std::string("\xff\xfe"
                          "a",
                          3))
        << "invalid bytes stay";
}

}  // namespace
}  // namespace velmo::upload
