#pragma once
// Shared pieces of the generator's database tests: a fixture with the services, a scratch folder
// for generated files, and helpers to read the stored rows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cache/cache.hpp"
#include "frame/api_error.hpp"
#include "gen/gen_code_service.hpp"
#include "gen/gen_table_service.hpp"
#include "store/conn.hpp"
#include "support/api_failure.hpp"
#include "support/test_db.hpp"

namespace velmo::gen::test {

/// The message of the ApiError `f` throws, or "" when it throws none.
using velmo::test::failureOf;

/// The repository's generator templates.
inline std::filesystem::path repoTemplates() {
    namespace fs = std::filesystem;
    // Climbs from the working directory, so tests also find the templates when run from a build
    // folder below the repository.
    for (fs::path dir = fs::current_path();; dir = dir.parent_path()) {
        if (fs::is_directory(dir / "templates/gen")) return dir / "templates/gen";
        // The root directory is its own parent, which is what ends this loop when nothing is
        // found.
        if (dir == dir.parent_path()) break;
    }
    throw std::runtime_error("templates/gen not found");
}

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

/// A fresh database with the generator services over it, and scratch server and front-end roots.
class GenDbTest : public velmo::test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        scratch_ = std::filesystem::temp_directory_path() /
                   ("velmo-gen-" + std::to_string(::getpid()) + "-" +
                    testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(scratch_);
        std::filesystem::create_directories(scratch_ / "server");
        std::filesystem::create_directories(scratch_ / "front");
        cache_ = std::make_unique<cache::TaggedCache>(std::make_unique<cache::MemoryCacheStore>());
        settings_.packageName = "velmo/app/system";
        settings_.moduleName = "system";
        settings_.author = "tester";
        settings_.templatePath = repoTemplates().string();
        settings_.frontDir = (scratch_ / "front").string();
        settings_.serverRoot = scratch_ / "server";
        makeServices();
    }
    void TearDown() override {
        if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
        DbTest::TearDown();
    }
    void makeServices() {
        tables_ = std::make_unique<GenTableService>(settings_);
        code_ = std::make_unique<GenCodeService>(settings_, *cache_);
    }

    int64_t count(std::string_view sql, const std::vector<store::Value>& params = {}) {
        const auto r = rows(sql, params);
        return store::asI64(r.at(0).at(0)).value_or(-1);
    }
    /// Imports `table` and returns its new table_id.
    int64_t import(const std::string& table) {
        tables_->importGenTable(tables_->selectDbTableListByNames({table}));
        auto r = rows("SELECT MAX(table_id) AS id FROM tools_gen_table WHERE table_name = ?", {table});
        return r.at(0).getI64("id").value_or(0);
    }

    std::filesystem::path scratch_;
    GenSettings settings_;
    // Declared before code_, which is built on it, so it is destroyed later.
    std::unique_ptr<cache::TaggedCache> cache_;
    std::unique_ptr<GenTableService> tables_;
    std::unique_ptr<GenCodeService> code_;
};

}  // namespace velmo::gen::test
