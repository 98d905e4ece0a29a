/*
 * Resolves the debug switch from the environment first, then from the remembered option, reading
 * both texts by the same rule.
 */
#include "frame/debug_switch.hpp"

#include <cstdlib>
#include <mutex>
#include <string_view>

namespace velmo::frame {

namespace {

std::string& commandLineValue() {
    static std::string value;
    return value;
}

bool readsAsOne(std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    // One plus sign and leading zeros are dropped, so " +01 " passes while "10" and an empty text
    // fail.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    while (v.size() > 1 && v.front() == '0') v.remove_prefix(1);
    return v == "1";
}

}  // namespace

void rememberDebugOption(int argc, char** argv) {
    const std::string prefix = std::string("--") + kDebugSwitch + "=";
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A repeated option overwrites the earlier value.
        if (arg.substr(0, prefix.size()) == prefix)
            commandLineValue() = std::string(arg.substr(prefix.size()));
    }
}

bool debugSwitchOn() {
    const char* env = std::getenv(kDebugSwitch);
    // A non-empty variable decides alone: "0" here overrides an option of 1.
    if (env != nullptr && *env != '\0') return readsAsOne(env);
    return readsAsOne(commandLineValue());
}

}  // namespace velmo::frame
