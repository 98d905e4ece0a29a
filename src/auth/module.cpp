#include "auth/module.hpp"

#include "audit/login_log_service.hpp"
#include "auth/account_gate.hpp"
#include "auth/captcha_handler.hpp"
#include "auth/captcha_redis_store.hpp"
#include "auth/captcha_service.hpp"
#include "auth/login_guard.hpp"
#include "auth/login_handler.hpp"
#include "auth/login_service.hpp"
#include "auth/routes.hpp"
#include "auth/token_check.hpp"
#include "auth/token_service.hpp"
#include "auth/user_online_handler.hpp"
#include "auth/user_online_service.hpp"
#include "cache/cache.hpp"
#include "cache/shared_state.hpp"
#include "frame/log.hpp"
#include "org/module.hpp"
#include "org/user_service.hpp"

namespace velmo::auth {

namespace {

/// Jobs the online-record pool holds before a sign-in waits for room.
constexpr size_t kRecordQueueLimit = 2000;

void build(wiring::Parts& parts) {
    const frame::Config& config = parts.config();
    auto* redis = parts.find<cache::RedisPool>();
    // The captcha answers, in process memory, or in Redis when several processes share the work.
    const auto& cluster = parts.get<cache::Cluster>();
    auto& captcha = parts.make<CaptchaService>(
        CaptchaSettings::fromConfig(config),
        cluster.enabled ? std::make_shared<RedisCaptchaAnswers>(*redis, cluster.prefix + "captcha_")
                        : nullptr);
    // A missing token key or an unknown mode stops start-up.
    auto& tokens = parts.make<TokenService>(TokenSettings::fromConfig(config), redis);
    // The queue is bounded: a sign-in burst waits for room rather than grow memory. The pool goes in after
    // the service its jobs use, so that it is joined before that goes away.
    auto pool = std::make_unique<OnlineRecordPool>(4, kRecordQueueLimit);
    auto& online = parts.make<UserOnlineService>(*pool, tokens);
    parts.add(std::move(pool));
    auto& users = parts.get<org::UserService>();
    auto& accounts =
        parts.make<AccountGate>([&users](uint64_t userId) { return users.accountActive(userId); });
    parts.get<org::SessionEnding>().end = sessionEnder(tokens, accounts);

    // The sign-in limits count in the shared cache, below the token sessions' key prefix.
    auto& guard = parts.make<LoginGuard>(LoginGuardSettings::fromConfig(config, tokens.settings().cacheKey),
                                         parts.get<cache::TaggedCache>());
    parts.make<LoginService>(captcha, tokens, users, parts.get<audit::LoginLogService>(), online, guard);

    auto& steps = parts.get<frame::SignedInSteps>();
    steps.tokenCheck = tokenCheck(tokens, &accounts);
    steps.context = contextMiddleware(tokens);
}

void report(wiring::Parts& parts) {
    VLOG_INFO("token sessions: {}", parts.get<TokenService>().settings().describe());
}

void bind(wiring::Parts& parts, const wiring::Routes& routes) {
    auto& login = parts.make<LoginHandler>(parts.get<LoginService>());
    auto& captcha = parts.make<CaptchaHandler>(parts.get<CaptchaService>(), &parts.get<LoginGuard>());
    auto& online = parts.make<UserOnlineHandler>(parts.get<UserOnlineService>(), parts.get<TokenService>());
    bindLoginRoutes(routes.system.group("/demoGenClass"), login);
    bindLoginRoutes(routes.system, login);
    bindOnlineRoutes(routes.system.group("/monitor"), online);
    bindCaptchaRoutes(routes.root, captcha);
}

// The online-session rows still queued get what is left until the writes' deadline.
uint64_t stop(wiring::Parts& parts, const wiring::StopDeadlines& deadlines) {
    auto& pool = parts.get<OnlineRecordPool>();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadlines.writes -
                                                                            std::chrono::steady_clock::now());
    return pool.waitIdleFor(std::max(left, std::chrono::milliseconds{0})) ? 0 : pool.pending();
}

}  // namespace

wiring::Module module() {
    return {.name = "auth", .build = build, .report = report, .bind = bind, .stop = stop};
}

}  // namespace velmo::auth
