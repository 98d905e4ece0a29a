#pragma once
// Handlers of the dictionary-entry pages and of the lookup of one dictionary (dictData).

#include "frame/request.hpp"
#include "settings/dict_data_service.hpp"

namespace velmo::settings {

/// The dictionary-entry pages and the lookup: parse, call the entry service, write the envelope.
class DictDataHandler {
  public:
    /// Serves through `service`, which must outlive the handler.
    explicit DictDataHandler(DictDataService& service) : service_(service) {}

    /// GET GetDictData: one dictionary by `dictType`, optionally with `defaultValue`.
    void getDictData(frame::Request& request) const;
    /// GET list: one page of entries as {"currentPage", "total", "list"}.
    void list(frame::Request& request) const;
    /// POST add: a new entry; "字典数据添加失败" on failure.
    void add(frame::Request& request) const;
    /// GET one: the entry of `dictCode`.
    void get(frame::Request& request) const;
    /// PUT edit: the entry of `dictCode`.
    void edit(frame::Request& request) const;
    /// DELETE delete: the entries of `ids`; "删除失败" without ids or on failure.
    void remove(frame::Request& request) const;

  private:
    DictDataService& service_;
};

}  // namespace velmo::settings
