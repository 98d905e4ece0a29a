#pragma once
// GET /captcha/get: a new captcha for the sign-in form. Public, outside the token-checked group.

#include "auth/captcha_service.hpp"
#include "auth/login_guard.hpp"
#include "frame/request.hpp"
#include "frame/router.hpp"

namespace velmo::auth {

/// Handler object `captcha`.
class CaptchaHandler {
  public:
    /// Serves through `service`, counting each client address in `guard` (none: no limit); both must
    /// outlive the handler.
    explicit CaptchaHandler(CaptchaService& service, const LoginGuard* guard = nullptr)
        : service_(service), guard_(guard) {}

    /// `captcha.Img`: replies success, msg "ok", data {"idKeyC", "base64stringC"} (both empty when drawing
    /// failed). An address past its limit gets the failure envelope kTooManyCaptchas, and no image is made.
    void img(frame::Request& request) const;

  private:
    CaptchaService& service_;
    const LoginGuard* guard_;
};

/// Binds GET /captcha/get below `root`; `handler` must outlive the router.
void bindCaptchaRoutes(const frame::Group& root, CaptchaHandler& handler);

}  // namespace velmo::auth
