#pragma once
// Handlers of the dictionary-type pages (dictType).

#include "frame/handler.hpp"
#include "settings/dict_type_service.hpp"

namespace velmo::settings {

/// The dictionary-type pages: each binds its record, calls the type service and returns the reply data.
class DictTypeHandler {
  public:
    /// The "dictId" parameter of one type.
    struct DictIdReq {
        int64_t dictId = 0;
        static constexpr auto kFields = std::make_tuple(frame::field("dictId", &DictIdReq::dictId));
    };
    /// The "dictIds" parameter of a delete.
    struct DictIdsReq {
        std::vector<int64_t> dictIds;
        static constexpr auto kFields = std::make_tuple(frame::field("dictIds", &DictIdsReq::dictIds));
    };

    /// Serves through `service`, which must outlive the handler.
    explicit DictTypeHandler(DictTypeService& service) : service_(service) {}

    /// GET list: one page of types as {"total", "page", "list"}.
    Json list(const ListSysDictTypeReq& req) const;
    /// POST add: a new type; "字典类型已经存在" when another type holds its key.
    Json add(SysDictTypeAddReq req, const frame::Request& call) const;
    /// GET one: the type of `dictId`; "字典数据获取失败" on any failure.
    Json get(const DictIdReq& req) const;
    /// PUT edit: the type of `dictId`, its entries following its key.
    Json edit(SysDictTypeEditReq req, const frame::Request& call) const;
    /// DELETE delete: the types of `dictIds` with their entries; "参数错误" without ids, "删除失败" on
    /// failure.
    Json remove(const DictIdsReq& req) const;
    /// GET optionSelect: the enabled types (null when none).
    Json optionSelect(const frame::Request& call) const;

  private:
    DictTypeService& service_;
};

}  // namespace velmo::settings
