#pragma once
// Handlers of the signed-in user's own profile (userProfile).

#include "frame/handler.hpp"
#include "org/user_profile_service.hpp"

namespace velmo::upload {
class UploadService;
}

namespace velmo::org {

/// The profile pages. The user is always the signed-in one; no parameter names a user.
class UserProfileHandler {
  public:
    /// Serves through `profiles` and stores avatars through `uploads`; both must outlive the handler.
    UserProfileHandler(UserProfileService& profiles, upload::UploadService& uploads)
        : profiles_(profiles), uploads_(uploads) {}

    /// GET profile: the user with department, roles and posts.
    Json profile(const frame::Request& call) const;
    /// POST avatar: the first file of "avatarfile" as an image; data {"fileInfo"}; "上传失败，..." when
    /// the upload is refused. Raw, since it reads the body's files.
    void avatar(frame::Request& call) const;
    /// PUT edit: "修改成功".
    Json edit(ProfileUpReq req, const frame::Request& call) const;
    /// PUT updatePwd: "修改成功".
    Json updatePwd(ProfileUpdatePwdReq req, const frame::Request& call) const;

  private:
    UserProfileService& profiles_;
    upload::UploadService& uploads_;
};

}  // namespace velmo::org
