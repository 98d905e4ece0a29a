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

void registerCaptchaRoutes(frame::Group& root, CaptchaService& service) {
    auto captcha = root.group("/captcha");
    captcha.get("/get",
                [handler = CaptchaHandler(service)](frame::Request& request) { handler.img(request); },
                frame::takesNothing());
}

}  // namespace velmo::auth
