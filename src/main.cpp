// Process entry: read the options and settings, run the start-up sequence, serve until stopped.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "boot/application.hpp"
#include "frame/log.hpp"

#ifdef VELMO_JEMALLOC
// jemalloc's settings, read at its start (MALLOC_CONF in the environment adds to them). Fewer arenas
// than its default of four per core: the server runs a few dozen threads, and every arena keeps pages
// of its own. Four hold about 5 MB less than eight under sustained reads at the same rate; two cost a
// tenth of the rate. Freed pages go back to the system after a second instead of ten, by a thread of
// jemalloc's own, so a burst does not leave the peak resident.
extern "C" const char* malloc_conf;
const char* malloc_conf = "narenas:4,background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";
#endif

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
        velmo::frame::endLog();
        // The stop has written or spooled what mattered within its deadline; tearing the rest down
        // would wait for threads that may still be held by a stalled database or service.
        std::cout.flush();
        std::fflush(nullptr);
        std::_Exit(0);
    } catch (const std::exception& e) {
        velmo::frame::flushLog();
        std::cerr << "velmo: " << e.what() << std::endl;
        return 1;
    }
}
