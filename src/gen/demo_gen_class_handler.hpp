#pragma once
// Handlers of the sample module's pages (demoGenClass).

#include "frame/handler.hpp"
#include "gen/demo_gen_class_service.hpp"

namespace velmo::gen {

/// {"currentPage", "total", "list"} with null for an empty page.
inline constexpr frame::PageLayout kDemoPageLayout{{"currentPage", "total", "list"}, true};

/// The category pages: each binds its record, calls the service with the request's context and
/// returns the reply data.
class DemoGenClassHandler {
  public:
    /// The "id" parameter of one category.
    struct IdReq {
        uint64_t id = 0;
        static constexpr auto kFields = std::make_tuple(frame::field("id", &IdReq::id));
    };

    /// Serves through `service`, which must outlive the handler.
    explicit DemoGenClassHandler(const DemoGenClassService& service) : service_(service) {}

    /// GET list: one page as {"currentPage", "total", "list"}.
    Json list(const DemoGenClassSearchReq& req, const frame::Request& call) const;
    /// GET get: the category of "id".
    Json get(const IdReq& req, const frame::Request& call) const;
    /// POST add: "添加成功".
    Json add(const DemoGenClassAddReq& req, const frame::Request& call) const;
    /// PUT edit: "修改成功", also for an id of no category.
    Json edit(const DemoGenClassEditReq& req, const frame::Request& call) const;
    /// DELETE delete: "删除成功".
    Json remove(const frame::IdsReq& req, const frame::Request& call) const;

  private:
    const DemoGenClassService& service_;
};

}  // namespace velmo::gen
