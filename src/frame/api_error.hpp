#pragma once
// The one error type of the interface: an envelope code, the message the user sees and a detail for the log.

#include <stdexcept>
#include <string>

namespace velmo::frame {

/// Envelope codes.
inline constexpr int kCodeSuccess = 0;
inline constexpr int kCodeFailure = -1;

/// Thrown by handlers and services; the frame turns it into a failure envelope (HTTP 200).
class ApiError : public std::runtime_error {
  public:
    /// `message` is shown to the client; `detail` (optional) goes to the error log only.
    explicit ApiError(std::string message, std::string detail = {}, int code = kCodeFailure)
        : std::runtime_error(message), code_(code), detail_(std::move(detail)) {}

    int code() const { return code_; }
    const std::string& detail() const { return detail_; }

  private:
    int code_;
    std::string detail_;
};

}  // namespace velmo::frame
