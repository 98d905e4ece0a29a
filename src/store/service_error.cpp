/*
 * Turns a caught DbError into one log line and an ApiError, returned for orFail to throw.
 */
#include "store/service_error.hpp"

#include <string>

#include "frame/log.hpp"

namespace velmo::store {

frame::ApiError dbFailure(std::string_view message, const DbError& error) {
    VLOG_ERROR("{}: {}", message, error.what());
    return frame::ApiError(std::string(message));
}

// Here `message` is orFail's duplicateMessage, chosen when isDuplicateKey() holds.
frame::ApiError duplicateFailure(std::string_view message, const DbError& error) {
    VLOG_INFO("{}: {}", message, error.what());
    return frame::ApiError(std::string(message));
}

}  // namespace velmo::store
