#pragma once
// Handlers of the dictionary-entry pages and of the lookup of one dictionary (dictData).

#include "frame/handler.hpp"
#include "settings/dict_data_service.hpp"

namespace velmo::settings {

/// {"currentPage", "total", "list"} with an empty page's rows as null.
inline constexpr frame::PageLayout kEntryPageLayout{{"currentPage", "total", "list"}, true};

/// The dictionary-entry pages and the lookup: each binds its record, calls the entry service and
/// returns the reply data.
class DictDataHandler {
  public:
    /// The "dictCode" parameter of one entry.
    struct DictCodeReq {
        int64_t dictCode = 0;
        static constexpr auto kFields = std::make_tuple(frame::field("dictCode", &DictCodeReq::dictCode));
    };

    /// Serves through `service`, which must outlive the handler.
    explicit DictDataHandler(DictDataService& service) : service_(service) {}

    /// GET GetDictData: one dictionary by `dictType`, optionally with `defaultValue`.
    frame::JsonText getDictData(const GetDictReq& req) const;
    /// GET list: one page of entries as {"currentPage", "total", "list"} (null for an empty page).
    Json list(const SelectDictPageReq& req) const;
    /// POST add: a new entry; "字典数据添加失败" on failure.
    Json add(DictDataAddReq req, const frame::Request& call) const;
    /// GET one: the entry of `dictCode`.
    Json get(const DictCodeReq& req) const;
    /// PUT edit: the entry of `dictCode`.
    Json edit(EditDictDataReq req, const frame::Request& call) const;
    /// DELETE delete: the entries of `ids`; "删除失败" without ids or on failure.
    Json remove(const frame::IdsReq& req) const;

  private:
    DictDataService& service_;
};

}  // namespace velmo::settings
