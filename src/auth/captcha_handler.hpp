#pragma once
// GET /captcha/get: a new captcha for the sign-in form. Public, outside the token-checked group.

#include "auth/captcha_service.hpp"
#include "frame/request.hpp"
#include "frame/router.hpp"

namespace velmo::auth {

/// Handler object `captcha`.
class CaptchaHandler {
  public:
    /// Serves through `service`, which must outlive the handler.
    explicit CaptchaHandler(CaptchaService& service) : service_(service) {}

    /// `captcha.Img`: replies success, msg "ok", data {"idKeyC", "base64stringC"} (both empty when drawing
    /// failed).
    void img(frame::Request& request) const;

  private:
    CaptchaService& service_;
};

/// Binds GET /captcha/get below `root`; `handler` must outlive the router.
void bindCaptchaRoutes(const frame::Group& root, CaptchaHandler& handler);

}  // namespace velmo::auth
