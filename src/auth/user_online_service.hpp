#pragma once
// Online sessions: one row per issued token, listed and ended by administrators, pruned by a task.

#include <cstdint>
#include <string>
#include <vector>

#include "auth/user_online.hpp"
#include "frame/record.hpp"
#include "frame/worker_pool.hpp"
#include "store/paging.hpp"

namespace velmo::auth {

class TokenService;

/// Filters of the online list.
struct SysUserOnlineSearchReq {
    std::string username;
    std::string ip;
    frame::PageReq page;

    static constexpr auto kFields = std::make_tuple(
        frame::field("userName", &SysUserOnlineSearchReq::username),
        frame::field("ipaddr", &SysUserOnlineSearchReq::ip), frame::embed(&SysUserOnlineSearchReq::page));
};

class UserOnlineService {
  public:
    /// Rows are written on `pool`; sessions are looked up through `tokens`.
    UserOnlineService(frame::WorkerPool& pool, TokenService& tokens);

    /// Queues saving the row of a sign-in and returns at once.
    void invoke(SysUserOnline record);
    /// Updates the row holding the record's token, or inserts one, in one statement; errors are logged.
    void saveOnline(const SysUserOnline& record) const;
    /// Removes the rows of a token; errors are logged.
    void deleteOnlineByToken(const std::string& token) const;
    /// One page, newest first; the token column is read only when `withToken`.
    store::Page<SysUserOnline> listPage(const SysUserOnlineSearchReq& req, bool withToken) const;
    /// Deletes the rows with these ids and returns their tokens in read order.
    std::vector<std::string> forceLogout(const std::vector<int64_t>& ids) const;
    /// The scheduled task: removes rows whose token session has ended.
    void checkUserOnline() const;

  private:
    frame::WorkerPool& pool_;
    TokenService& tokens_;
};

}  // namespace velmo::auth
