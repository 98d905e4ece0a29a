// Process entry: read the options and settings, run the start-up sequence, serve until stopped.

#include <filesystem>
#include <iostream>

#include "boot/application.hpp"
#include "frame/log.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    velmo::boot::Options options;
    try {
        options = velmo::boot::parseArgs(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "velmo: " << e.what() << std::endl;
        return 2;
    }
    if (options.help) {
        std::cout << velmo::boot::usageText();
        return 0;
    }
    if (options.version) {
        std::cout << "velmo " << velmo::boot::kVersion << "\n";
        return 0;
    }
    try {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        auto config = velmo::boot::loadConfig(options, ec ? fs::path{} : exe.parent_path());
        velmo::boot::Application app(std::move(config));
        app.start();
        app.waitForStop();
        app.stop();
        velmo::frame::flushLog();
        return 0;
    } catch (const std::exception& e) {
        velmo::frame::flushLog();
        std::cerr << "velmo: " << e.what() << std::endl;
        return 1;
    }
}
