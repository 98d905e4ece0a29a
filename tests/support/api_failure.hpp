#pragma once
// The message a service call is refused with, for tests that compare refusals.

#include <functional>
#include <string>

#include "frame/api_error.hpp"

namespace velmo::test {

/// The message of the frame::ApiError that `f` throws; "" when it throws none.
inline std::string failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const frame::ApiError& e) {
        return e.what();
    }
    return "";
}

}  // namespace velmo::test
