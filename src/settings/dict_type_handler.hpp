#pragma once
// Handlers of the dictionary-type pages (dictType).

#include "frame/handler.hpp"
#include "settings/dict_type_service.hpp"

namespace velmo::settings {

/// The dictionary-type pages: the plain table's list, one, add, edit and delete, and the enabled types.
class DictTypeHandler : public DictTypes::Handler {
  public:
    /// Serves through `service`, which must outlive the handler.
    explicit DictTypeHandler(DictTypeService& service)
        : DictTypes::Handler(service.table()), service_(service) {}

    /// GET optionSelect: the enabled types (null when none).
    Json optionSelect(const frame::Request&) const {
        Json list = service_.getAllDictType();
        return list.empty() ? Json(nullptr) : std::move(list);
    }

  private:
    DictTypeService& service_;
};

}  // namespace velmo::settings
