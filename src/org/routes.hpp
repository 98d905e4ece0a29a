#pragma once
// Routes of the organization module.

#include "frame/router.hpp"

namespace velmo::org {

class UserProfileHandler;

/// <userGroup>/profile (GET), /edit and /updatePwd (PUT); /avatar (POST) goes into `uploadLimited`, the
/// same group with the upload body limit.
void bindProfileRoutes(const frame::Group& userGroup, const frame::Group& uploadLimited, UserProfileHandler& handler);

}  // namespace velmo::org
