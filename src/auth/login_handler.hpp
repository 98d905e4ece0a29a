#pragma once
// Sign-in and sign-out. Both answer raw: the token replies of a sign-out, and of a sign-in whose
// session cannot be made, are not envelopes.

#include "auth/login_service.hpp"
#include "frame/handler.hpp"

namespace velmo::auth {

/// Handler object `auth`: binds the sign-in record, calls the sign-in service and writes its reply.
class LoginHandler {
  public:
    /// Serves through `service`, which must outlive the handler.
    explicit LoginHandler(LoginService& service) : service_(service) {}

    /// Any method on .../login: {"token"} in the envelope, a failure envelope, or a token-library failure.
    void login(frame::Request& request) const;
    /// Any method on .../logout: the token-library reply of the sign-out, whatever the body holds.
    void logout(frame::Request& request) const;

  private:
    LoginService& service_;
};

}  // namespace velmo::auth
