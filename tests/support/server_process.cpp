/*
 * Starts a program as a child process and follows it through its output file and its exit status.
 * The constructor writes the configuration and spawns the child with both output streams sent to
 * one file; port() and lastLineWith() read that file again on each call. waitExit() is where the
 * child is reaped, and it sets ended_, which the other methods check before they send a signal.
 */
#include "support/server_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace velmo::test {

ServerProcess::ServerProcess(const std::string& binary, const std::string& configText, const std::string& dir,
                             const std::string& name)
    : outFile_(dir + "/" + name + ".out") {
    const std::string config = dir + "/" + name + ".toml";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child starts.
    std::ofstream(config) << configText;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Must follow the open above: it copies the descriptor stdout has by then, so both streams
    // share one file and one write position.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> args = {binary, "--config", config};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + binary);
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        // Reaps the killed child, so that no zombie is left behind.
        waitExit(std::chrono::seconds(10));
    }
}

uint16_t ServerProcess::port() {
    static const std::regex serving(R"(serving on \S+ \(port (\d+)\))");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::smatch m;
        const std::string text = output();
        if (std::regex_search(text, m, serving)) return static_cast<uint16_t>(std::stoi(m[1].str()));
        // A zero timeout polls once, so a server that dies at startup is reported at once with its
        // output, not after the full minute.
        if (waitExit(std::chrono::milliseconds(0))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the server did not start; its output:\n" + output());
}

void ServerProcess::signal(int sig) {
    // Once the child has been reaped its pid may belong to another process, so nothing is sent
    // after that.
    if (pid_ > 0 && !ended_) ::kill(pid_, sig);
}

bool ServerProcess::waitExit(std::chrono::milliseconds timeout) {
    // A child can be reaped once; a further waitpid() would fail, so the result is remembered.
    if (ended_) return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // With WNOHANG, waitpid() returns 0 while the child runs. The deadline is checked after
        // this, so even a zero timeout gets one look.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string ServerProcess::output() const {
    std::ifstream in(outFile_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ServerProcess::lastLineWith(const std::string& text) const {
    std::istringstream lines(output());
    std::string line, last;
    while (std::getline(lines, line)) {
        if (line.find(text) != std::string::npos) last = line;
    }
    return last;
}

}  // namespace velmo::test
