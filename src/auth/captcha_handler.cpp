#include "auth/captcha_handler.hpp"

#include "frame/response.hpp"

namespace velmo::auth {

void CaptchaHandler::img(frame::Request& request) const {
    auto captcha = service_.generate();
    Json data = Json::object();
    data["idKeyC"] = std::move(captcha.id);
    data["base64stringC"] = std::move(captcha.image);
    // The sign-in page expects "ok" here, unlike the "success" of every other read.
    frame::susJson(request, "ok", std::move(data));
}

void bindCaptchaRoutes(const frame::Group& root, CaptchaHandler& handler) {
    root.group("/captcha")
        .get("/get", handler, &CaptchaHandler::img,
             frame::takesNothing().returns(
                 frame::named("CaptchaRes", frame::objectSchema({{"idKeyC", frame::textSchema()},
                                                                 {"base64stringC", frame::textSchema()}}))));
}

}  // namespace velmo::auth
