/*
 * Answers the signed-in user's profile requests. Each handler takes the account id from the
 * request context, replacing whatever the bound record holds, and leaves database work to the
 * profile service.
 */
#include "org/user_profile_handler.hpp"

#include "frame/api_error.hpp"
#include "frame/request_util.hpp"
#include "frame/response.hpp"
#include "upload/upload_service.hpp"

namespace velmo::org {

Json UserProfileHandler::profile(const frame::Request& call) const {
    return profiles_.profile(frame::signedInUser(call).id);
}

void UserProfileHandler::avatar(frame::Request& call) const {
    auto files = frame::formFiles(call, "avatarfile");
    upload::FileInfo info;
    try {
        // Without an uploaded file upImg gets a null pointer. An ApiError from it leaves before
        // setAvatar runs, so the stored avatar stays as it was.
        info = uploads_.upImg(files.empty() ? nullptr : files.front());
    } catch (const frame::ApiError& e) {
        throw frame::ApiError("上传失败，" + std::string(e.what()), e.detail());
    }
    profiles_.setAvatar(frame::signedInUser(call).id, info.fileUrl);
    frame::susJson(call, "success", Json{{"fileInfo", info.toJson()}});
}

Json UserProfileHandler::edit(ProfileUpReq req, const frame::Request& call) const {
    req.userId = frame::signedInUser(call).id;
    profiles_.profileEdit(req);
    // Reached on success alone, since a failed edit leaves as an exception.
    return "修改成功";
}

Json UserProfileHandler::updatePwd(ProfileUpdatePwdReq req, const frame::Request& call) const {
    req.userId = frame::signedInUser(call).id;
    profiles_.profileUpdatePwd(req, &call);
    return "修改成功";
}

}  // namespace velmo::org
