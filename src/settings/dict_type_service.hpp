#pragma once
// Dictionary types: the paged list, add, edit (whose key change carries the type's entries along),
// delete (with the entries), one type, and the cached list of the enabled types.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/json.hpp"
#include "frame/record.hpp"
#include "settings/dict_type.hpp"
#include "store/paging.hpp"

namespace velmo::cache {
class TaggedCache;
}

namespace velmo::settings {

/// Filters of the type list; each applies only when not empty.
struct ListSysDictTypeReq {
    std::string dictName;  ///< part of the name
    std::string dictType;  ///< part of the type key
    std::string status;    ///< exact status; text that is not a number counts as 0
    frame::PageReq page;   ///< paging and the created_at range

    static constexpr auto kFields = std::make_tuple(frame::field("dictName", &ListSysDictTypeReq::dictName),
                                                    frame::field("dictType", &ListSysDictTypeReq::dictType),
                                                    frame::field("status", &ListSysDictTypeReq::status),
                                                    frame::embed(&ListSysDictTypeReq::page));
};

/// The columns of a type that a client sets, with their rules; shared by add and edit.
struct DictTypeInput {
    std::string dictName;
    std::string dictType;
    uint64_t status = 0;
    std::string remark;

    static constexpr auto kFields = std::make_tuple(
        frame::field("dictName", &DictTypeInput::dictName, "required#字典名称不能为空"),
        frame::field("dictType", &DictTypeInput::dictType, "required#字典类型不能为空"),
        frame::field("status", &DictTypeInput::status, "required|in:0,1#状态不能为空|状态只能为0或1"),
        frame::field("remark", &DictTypeInput::remark));
};

/// A new type.
struct SysDictTypeAddReq {
    DictTypeInput type;
    uint64_t createBy = 0;  ///< the signed-in user, never a parameter

    static constexpr auto kFields = std::make_tuple(frame::embed(&SysDictTypeAddReq::type));
};

/// The new state of an existing type.
struct SysDictTypeEditReq {
    DictTypeInput type;
    int64_t dictId = 0;
    uint64_t updateBy = 0;  ///< the signed-in user, never a parameter

    static constexpr auto kFields =
        std::make_tuple(frame::embed(&SysDictTypeEditReq::type),
                        frame::field("dictId", &SysDictTypeEditReq::dictId,
                                     "required|min:1#主键ID不能为空|主键ID必须为大于0的值"));
};

/// The type service (sysDictType). Every successful change drops the dictionary tag of the cache, so
/// the next lookup reads the tables again.
class DictTypeService {
  public:
    /// Caches through `cache`, which must outlive the service.
    explicit DictTypeService(cache::TaggedCache& cache) : cache_(cache) {}

    /// One page of types ordered by dict_id; ApiError "获取总行数失败" / "获取数据失败".
    store::Page<SysDictTypeInfoRes> selectList(const ListSysDictTypeReq& req) const;
    /// Whether a type other than `exceptId` holds the key `dictType`; ApiError "保存到数据库失败" (the
    /// message of the add and the edit that ask) when it cannot read.
    bool existsDictType(std::string_view dictType, std::optional<int64_t> exceptId = std::nullopt) const;
    /// Inserts the type; ApiError "字典类型已经存在" when a live type holds its key, "保存到数据库失败" on
    /// failure (a key still held by a soft-deleted type ends so too).
    void add(const SysDictTypeAddReq& req) const;
    /// Updates the type and moves its entries to its new key in one transaction; ApiError
    /// "字典类型已经存在" when another live type holds the key, "保存到数据库失败" for an unknown id or any
    /// failure, with nothing changed.
    void edit(const SysDictTypeEditReq& req) const;
    /// Soft-deletes the types and all their entries in one transaction; ids of no type change nothing.
    /// ApiError "没有要删除的数据", "删除类型失败" or "删除字典数据失败".
    void remove(const std::vector<int64_t>& dictIds) const;
    /// The type with this id; ApiError "获取字典类型失败" (read failed) or "不存在的字典类型".
    SysDictType getDictById(int64_t dictId) const;
    /// The enabled types ordered by dict_id, as a JSON array of SysDictType (cached, possibly empty);
    /// ApiError "获取字典类型数据出错".
    Json getAllDictType() const;

  private:
    cache::TaggedCache& cache_;
};

}  // namespace velmo::settings
