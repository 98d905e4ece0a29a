#pragma once
// The debug switch that skips the captcha check: environment variable VELMO_DEBUG, falling back to the
// command-line option --VELMO_DEBUG=<value>.

#include <string>

namespace velmo::frame {

inline constexpr const char* kDebugSwitch = "VELMO_DEBUG";

/// Remembers the command-line value of the switch (call once at start).
void rememberDebugOption(int argc, char** argv);
/// True when the switch's value reads as the integer 1; the environment is read on every call.
bool debugSwitchOn();

}  // namespace velmo::frame
