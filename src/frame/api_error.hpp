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

    /// A refusal of the request as the client sent it (bad input, a record that is not there): its
    /// `detail` goes to the log at info level, since it needs no operator.
    static ApiError refusal(std::string message, std::string detail) {
        ApiError e(std::move(message), std::move(detail));
        e.refusal_ = true;
        return e;
    }

    int code() const { return code_; }
    const std::string& detail() const { return detail_; }
    /// Made by refusal(): the client's doing, not a fault of the server.
    bool isRefusal() const { return refusal_; }

  private:
    int code_;
    std::string detail_;
    bool refusal_ = false;
};

}  // namespace velmo::frame
