#include "org/routes.hpp"

#include "org/user_profile_handler.hpp"

namespace velmo::org {

void bindProfileRoutes(const frame::Group& user, const frame::Group& uploadLimited, UserProfileHandler& h) {
    user.get("/profile", h, &UserProfileHandler::profile);
    uploadLimited.post("/avatar", h, &UserProfileHandler::avatar);
    user.put("/edit", h, &UserProfileHandler::edit);
    user.put("/updatePwd", h, &UserProfileHandler::updatePwd);
}

}  // namespace velmo::org
