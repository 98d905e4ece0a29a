#pragma once
// Site settings (sysWebSet): one free-form JSON object kept as text in the first row of sys_web_set,
// served from the cache.

#include <cstdint>
#include <optional>

#include "frame/json.hpp"
#include "frame/record.hpp"
#include "settings/web_set.hpp"

namespace velmo::cache {
class TaggedCache;
}

namespace velmo::settings {

/// The new site settings: the row to change (0 or absent: add a row) and the settings object.
struct SysWebSetUpdateReq {
    int64_t webId = 0;
    Json webContent;

    static constexpr auto kFields = std::make_tuple(
        frame::field("web_id", &SysWebSetUpdateReq::webId),
        frame::field("webContent", &SysWebSetUpdateReq::webContent, "required#站点信息不能为空"));
};

/// The site-settings service; its read is cached under "cacheOv2_sysWebSet" (no tag), which an update
/// removes.
class WebSetService {
  public:
    /// Caches through `cache`, which must outlive the service.
    explicit WebSetService(cache::TaggedCache& cache) : cache_(cache) {}

    /// The first row (cached, also when the table is empty); ApiError "获取数据失败" when unreadable.
    std::optional<SysWebSet> get() const;
    /// Writes the settings as compact JSON text with sorted member names: into the row of webId, or a
    /// new row when it is 0. ApiError "站点信息不能为空" unless webContent is an object (or the JSON text
    /// of one), "更新失败" when the write fails.
    void updateSave(const SysWebSetUpdateReq& req) const;

  private:
    cache::TaggedCache& cache_;
};

}  // namespace velmo::settings
