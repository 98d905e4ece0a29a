#pragma once
// Handlers of the dictionary-entry pages and of the lookup of one dictionary (dictData).

#include "frame/handler.hpp"
#include "settings/dict_data_service.hpp"

namespace velmo::settings {

/// The dictionary-entry pages (the plain table's list, one, add, edit and delete) and the lookup.
class DictDataHandler : public DictEntries::Handler {
  public:
    /// Serves through `service`, which must outlive the handler.
    explicit DictDataHandler(DictDataService& service)
        : DictEntries::Handler(service.table()), service_(service) {}

    /// GET GetDictData: one dictionary by `dictType`, optionally with `defaultValue`.
    frame::JsonText getDictData(const GetDictReq& req) const { return service_.dictText(req); }

  private:
    DictDataService& service_;
};

}  // namespace velmo::settings
