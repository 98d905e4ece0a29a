/*
 * Runs a database server for one test by calling shell functions of scripts/lib.sh. The object
 * owns a temporary folder, and start() and stop() pass its server subfolder to the script through
 * run(), which turns a failing command into an exception. The destructor stops the server before
 * it deletes the folder.
 */
#include "support/private_mariadb.hpp"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/test_server.hpp"

namespace velmo::test {

namespace fs = std::filesystem;

namespace {

/// scripts/lib.sh, looked up from the working directory upwards.
fs::path libScript() {
    for (fs::path dir = fs::current_path(); !dir.empty(); dir = dir.parent_path()) {
        if (fs::exists(dir / "scripts/lib.sh")) return dir / "scripts/lib.sh";
        // The root is its own parent, so without this check the walk would not end.
        if (dir == dir.parent_path()) break;
    }
    throw std::runtime_error("scripts/lib.sh not found from " + fs::current_path().string());
}

}  // namespace

PrivateMariaDb::PrivateMariaDb() : dir_(makeTempDir("velmo-db")) { start(); }

PrivateMariaDb::~PrivateMariaDb() {
    try {
        stop();
    } catch (const std::exception&) {
        // Its folder goes either way; a server left running ends with the machine's next cleanup.
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void PrivateMariaDb::start() { run("start_mariadb"); }

void PrivateMariaDb::stop() { run("stop_mariadb"); }

void PrivateMariaDb::run(const char* function) const {
    // The inner double quotes keep a path with spaces in one piece. Output is appended, so lib.log
    // keeps the earlier starts and stops.
    const std::string command = "bash -c 'source \"" + libScript().string() + "\" && " + function + " \"" +
                                dir_ + "/server\"' >>\"" + dir_ + "/lib.log\" 2>&1";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error(std::string(function) + " failed; see " + dir_ + "/lib.log");
    }
}

}  // namespace velmo::test
