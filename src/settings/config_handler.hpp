#pragma once
// Handlers of the system-parameter pages (sysConfig).

#include "frame/handler.hpp"
#include "settings/config_service.hpp"

namespace velmo::settings {

/// {"currentPage", "total", "list"} with an empty page's list as null.
inline constexpr frame::PageLayout kConfigPageLayout{{"currentPage", "total", "list"}, true};

/// The system-parameter pages: each binds its record, calls the parameter service and returns the data.
class ConfigHandler {
  public:
    /// The "id" parameter of one parameter.
    struct IdReq {
        int64_t id = 0;
        static constexpr auto kFields = std::make_tuple(frame::field("id", &IdReq::id));
    };

    /// Serves through `service`, which must outlive the handler.
    explicit ConfigHandler(ConfigService& service) : service_(service) {}

    /// GET list: one page as {"currentPage", "total", "list"} (list null when empty).
    Json list(const SysConfigSearchReq& req) const;
    /// POST add: "添加参数成功".
    Json add(SysConfigAddReq req, const frame::Request& call) const;
    /// GET one: the parameter of `id`, or null.
    Json get(const IdReq& req) const;
    /// PUT edit: "修改参数成功".
    Json edit(SysConfigEditReq req, const frame::Request& call) const;
    /// DELETE delete: "删除成功"; "删除失败" without ids or on failure.
    Json remove(const frame::IdsReq& req) const;

  private:
    ConfigService& service_;
};

}  // namespace velmo::settings
