// The parts of the policy store that need no database: the model file check, rows read as lines, and an
// enforcer whose files are missing or wrong (it fails before it would read the table).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "access/policy_store.hpp"
#include "frame/config.hpp"

namespace velmo::access {
namespace {

namespace fs = std::filesystem;

// Declares p with three fields and g with two, which is what the model check asks for. The
// enforcer tests also write this text to a file.
constexpr const char* kSoundModel = R"([request_definition]
r = sub, obj, act

[policy_definition]
p = sub, obj, act

[role_definition]
g = _, _

[policy_effect]
e = some(where (p.eft == allow))

[matchers]
m = g(r.sub, p.sub) && r.obj == p.obj && r.act == p.act
)";

// The second text holds only the two definition sections, so the check does not ask for the
// others. It also mixes in a comment, a CRLF line end, a key without blanks around "=" and a last
// line without a newline.
TEST(PolicyModelTest, SoundModelsPass) {
    EXPECT_EQ(modelTextError(kSoundModel), std::nullopt);
    EXPECT_EQ(modelTextError("# comment\n[policy_definition]\r\np=a,b,c\n\n[role_definition]\ng = _,_"),
              std::nullopt);
}

// These texts break the declaration of p or g or the form of a line, and the check must return
// some error; its wording is left open. A p or g counts only under its own section header, once,
// and with exactly three or two named fields.
TEST(PolicyModelTest, ModelsThatDoNotDeclareBothKindsFail) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"no role definition", "[policy_definition]\np = sub, obj, act\n"},
        {"no policy definition", "[role_definition]\ng = _, _\n"},
        {"policy with two fields", "[policy_definition]\np = sub, obj\n[role_definition]\ng = _, _\n"},
        {"policy with four fields",
         "[policy_definition]\np = sub, obj, act, x\n[role_definition]\ng = _, _\n"},
        {"grouping with three fields",
         "[policy_definition]\np = sub, obj, act\n[role_definition]\ng = _, _, _\n"},
        {"empty field name", "[policy_definition]\np = sub, , act\n[role_definition]\ng = _, _\n"},
        {"p declared in the wrong section", "[role_definition]\np = sub, obj, act\ng = _, _\n"},
        {"line outside a section", "p = sub, obj, act\n[role_definition]\ng = _, _\n"},
        {"line that is no key and value",
         "[policy_definition]\np sub obj act\n[role_definition]\ng = _, _\n"},
        {"unclosed section header", "[policy_definition\np = sub, obj, act\n[role_definition]\ng = _, _\n"},
        {"key declared twice",
         "[policy_definition]\np = a, b, c\np = a, b, c\n[role_definition]\ng = _, _\n"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(modelTextError(c.text), std::nullopt) << c.name;
    }
}

// lineOfRow keeps the type as the kind and collects the other columns in order, so a position in
// the result does not tell which column a value came from: "7" in the first and "2" in the last
// give the same line as the two side by side.
TEST(PolicyModelTest, RowsBecomeLinesOfTheirNonEmptyFields) {
    struct Case {
        CasbinRule row;
        KindLine line;
    };
    const Case cases[] = {
        {{"p", "2", "15", "All", "", "", ""}, {"p", {"2", "15", "All"}}},
        {{"g", "7", "2", "", "", "", ""}, {"g", {"7", "2"}}},
        // An empty field between others closes the gap.
        {{"p", "", "4", "All", "", "", ""}, {"p", {"4", "All"}}},
        {{"g", "7", "", "", "", "", "2"}, {"g", {"7", "2"}}},
        // The text is split again at ", ", so a field holding one becomes two.
        {{"p", "a, b", "c", "", "", "", ""}, {"p", {"a", "b", "c"}}},
        {{"p", "", "", "", "", "", ""}, {"p", {}}},
    };
    for (const auto& c : cases) {
        const KindLine got = lineOfRow(c.row);
        EXPECT_EQ(got.kind, c.line.kind);
        EXPECT_EQ(got.fields, c.line.fields) << c.row.ptype << "," << c.row.v0 << "," << c.row.v1;
    }
}

class EnforcerFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep the folders of tests that run at the same time apart.
        dir_ = fs::temp_directory_path() / ("velmo_enforcer_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // A policy file is there from the start, so a failure comes from the file or path that the
        // test itself leaves out or breaks.
        write("policy.csv", "p, 1, 2, All\n");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    void write(const char* name, std::string_view text) const {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before an enforcer opens it; binary mode keeps line ends unchanged.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    /// The error of two calls on the same enforcer; both must fail with the same text.
    std::string failureOf(Enforcer& enforcer) {
        // get returns null and puts the reason in its argument. Two separate strings show that the
        // second call reports the error again and does not just leave the first text in place.
        std::string first;
        std::string second;
        EXPECT_EQ(enforcer.get(first), nullptr);
        EXPECT_EQ(enforcer.get(second), nullptr);
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first, second);
        return first;
    }

    fs::path dir_;
};

TEST_F(EnforcerFilesTest, MissingModelFileIsRememberedEvenAfterTheFileAppears) {
    Enforcer enforcer(path("model.conf"), path("policy.csv"));
    const std::string error = failureOf(enforcer);
    EXPECT_NE(error.find("model.conf"), std::string::npos) << error;

    // From here on both files are in order, so only the remembered failure can explain another
    // null.
    write("model.conf", kSoundModel);
    std::string later;
    EXPECT_EQ(enforcer.get(later), nullptr) << "a failed build is never retried";
    EXPECT_EQ(later, error);
}

TEST_F(EnforcerFilesTest, EveryFileProblemMakesTheStoreUnavailable) {
    write("model.conf", kSoundModel);
    write("bad.conf", "[policy_definition]\np = sub, obj\n[role_definition]\ng = _, _\n");
    struct Case {
        const char* name;
        std::string model;
        std::string policy;
        const char* mentions;
    };
    const Case cases[] = {
        {"malformed model", path("bad.conf"), path("policy.csv"), "bad.conf"},
        {"missing policy file", path("model.conf"), path("none.csv"), "none.csv"},
        {"model is a folder", dir_.string(), path("policy.csv"), ""},
        {"no model named", "", path("policy.csv"), "enforcer.modelFile"},
        {"no policy file named", path("model.conf"), "", "enforcer.policyFile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own enforcer, because one keeps its first failure for good.
        Enforcer enforcer(c.model, c.policy);
        const std::string error = failureOf(enforcer);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

// The error names absent.conf, a path given only in the configuration text, which shows that
// enforcer.modelFile was read.
TEST_F(EnforcerFilesTest, PathsComeFromTheConfiguration) {
    Enforcer enforcer(frame::Config::fromString("[enforcer]\nmodelFile = \"" + path("absent.conf") +
                                                "\"\npolicyFile = \"" + path("policy.csv") + "\"\n"));
    EXPECT_NE(failureOf(enforcer).find("absent.conf"), std::string::npos);
}

}  // namespace
}  // namespace velmo::access
