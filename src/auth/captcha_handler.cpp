/*
 * Hands out a new captcha on request: the client's address is counted by the guard first, when
 * there is one, and only an admitted request goes on to the service that draws the image and
 * stores its answer.
 */
#include "auth/captcha_handler.hpp"

#include "frame/api_error.hpp"
#include "frame/request_util.hpp"
#include "frame/response.hpp"

namespace velmo::auth {

void CaptchaHandler::img(frame::Request& request) const {
    if (guard_ != nullptr) {
        try {
            // A refusal arrives as an exception, before generate() has spent any time on drawing
            // or put an answer into the store.
            guard_->admitCaptcha(frame::getClientIp(request));
        } catch (const frame::ApiError& e) {
            return frame::failJson(request, e.what());
        }
    }
    auto captcha = service_.generate();
    Json data = Json::object();
    data["idKeyC"] = std::move(captcha.id);
    data["base64stringC"] = std::move(captcha.image);
    // The sign-in page expects "ok" here, unlike the "success" of every other read.
    frame::susJson(request, "ok", std::move(data));
}

void bindCaptchaRoutes(const frame::Group& root, CaptchaHandler& handler) {
    root.group("/captcha")
        .publicWork()
        .get("/get", handler, &CaptchaHandler::img,
             frame::takesNothing().returns(
                 frame::named("CaptchaRes", frame::objectSchema({{"idKeyC", frame::textSchema()},
                                                                 {"base64stringC", frame::textSchema()}}))));
}

}  // namespace velmo::auth
