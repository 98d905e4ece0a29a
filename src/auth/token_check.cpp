#include "auth/token_check.hpp"

#include "auth/account_gate.hpp"
#include "auth/token_service.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/request.hpp"
#include "frame/response.hpp"

namespace velmo::auth {

namespace {

/// Where the token check leaves the session entry it validated, so that the context need not
/// validate (and possibly refresh) the same session a second time.
constexpr const char* kSessionLocal = "tokenSession";

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string_view withoutTrailingSlash(std::string_view path) {
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

bool signOut(std::string_view path) { return endsWith(withoutTrailingSlash(path), "/logout"); }

}  // namespace

bool signInPath(std::string_view path) {
    path = withoutTrailingSlash(path);
    return endsWith(path, "/login") || endsWith(path, "/logout");
}

namespace {

void dropBodyError(frame::Request& request) {
    try {
        request.params();
    } catch (const frame::ApiError&) {
        // Reported once by params(): from here on it gives the parameters that could be read.
    }
}

TokenResult sessionOf(TokenService& tokens, frame::Request& request) {
    TokenResult result = tokens.extractToken(request);
    if (result.ok()) result = tokens.validateToken(result.token);
    return result;
}

frame::CtxUser userFrom(const Json& data) {
    frame::CtxUser user;
    if (!data.is_object()) return user;
    try {
        user.id = data.value("id", uint64_t{0});
        user.userName = data.value("userName", "");
        user.userNickname = data.value("userNickname", "");
        user.deptId = data.value("deptId", uint64_t{0});
        user.userStatus = data.value("userStatus", uint32_t{0});
        user.isAdmin = data.value("isAdmin", 0);
        user.avatar = data.value("avatar", "");
    } catch (const Json::exception& e) {
        VLOG_ERROR("session user cannot be read: {}", e.what());
        return frame::CtxUser{};
    }
    return user;
}

}  // namespace

frame::Middleware tokenCheck(TokenService& tokens, AccountGate* accounts) {
    return [&tokens, accounts](frame::Request& request, frame::Chain& chain) {
        if (signInPath(request.routePath())) {
            // A sign-out ends with its own reply whatever its body holds: the error of a body that cannot
            // be read is taken here, leaving the query's parameters, so no later step fails on it. A
            // sign-in reports that error like every other route.
            if (signOut(request.routePath())) dropBodyError(request);
            return chain.next();
        }
        TokenResult result = sessionOf(tokens, request);
        if (result.ok() && accounts != nullptr && !accounts->admits(userFrom(result.entry["data"]).id)) {
            result = TokenResult::failure(kTokenUnauthorized, "account gone or frozen");
        }
        if (!result.ok() && !frame::iequals(request.method, "OPTIONS")) {
            return frame::rJson(request, result.code, "用户信息验证失败");
        }
        if (result.ok()) request.locals[kSessionLocal] = std::move(result.entry);
        chain.next();
    };
}

std::string sessionUserKey(const frame::Request& request) {
    auto it = request.locals.find(kSessionLocal);
    if (it == request.locals.end() || !it->is_object()) return {};
    auto key = it->find("userKey");
    return key != it->end() && key->is_string() ? key->get<std::string>() : std::string();
}

frame::Middleware contextMiddleware(TokenService& tokens) {
    return [&tokens](frame::Request& request, frame::Chain& chain) {
        frame::Context context;
        if (auto it = request.locals.find(kSessionLocal); it != request.locals.end()) {
            context.user = userFrom((*it)["data"]);
        } else if (TokenResult result = sessionOf(tokens, request); result.ok()) {
            context.user = userFrom(result.entry["data"]);
        }
        request.context = std::move(context);
        chain.next();
    };
}

}  // namespace velmo::auth
