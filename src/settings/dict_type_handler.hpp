#pragma once
// Handlers of the dictionary-type pages (dictType).

#include "frame/request.hpp"
#include "settings/dict_type_service.hpp"

namespace velmo::settings {

/// The dictionary-type pages: parse, call the type service, write the envelope.
class DictTypeHandler {
  public:
    /// Serves through `service`, which must outlive the handler.
    explicit DictTypeHandler(DictTypeService& service) : service_(service) {}

    /// GET list: one page of types as {"total", "page", "list"}.
    void list(frame::Request& request) const;
    /// POST add: a new type; "字典类型已经存在" when another type holds its key.
    void add(frame::Request& request) const;
    /// GET one: the type of `dictId`; "字典数据获取失败" on any failure.
    void get(frame::Request& request) const;
    /// PUT edit: the type of `dictId`, its entries following a changed key.
    void edit(frame::Request& request) const;
    /// DELETE delete: the types of `dictIds` with their entries; "参数错误" without ids, "删除失败" on
    /// failure.
    void remove(frame::Request& request) const;
    /// GET optionSelect: the enabled types (null when none).
    void optionSelect(frame::Request& request) const;

  private:
    DictTypeService& service_;
};

}  // namespace velmo::settings
