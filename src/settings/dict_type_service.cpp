#include "settings/dict_type_service.hpp"

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "settings/dict_data_dao.hpp"
#include "settings/dict_type_dao.hpp"
#include "store/service_error.hpp"
#include "store/tx.hpp"

namespace velmo::settings {

namespace {

constexpr std::string_view kSaveFailed = "保存到数据库失败";
constexpr std::string_view kTypeExists = "字典类型已经存在";

}  // namespace

store::Page<SysDictTypeInfoRes> DictTypeService::selectList(const ListSysDictTypeReq& req) const {
    const auto& c = kSysDictTypeColumns;
    store::Query q = sysDictTypeDao().query();
    if (!req.dictName.empty()) q = q.whereLike(c.dictName, store::likeContains(req.dictName));
    if (!req.dictType.empty()) q = q.whereLike(c.dictType, store::likeContains(req.dictType));
    if (!req.status.empty()) q = q.whereEq(c.status, frame::parseInt64(req.status).value_or(0));
    q = store::withTimeRange(q, c.createdAt, req.page);
    q = q.fields(store::memberColumns<SysDictTypeInfoRes>()).orderAsc(c.dictId);
    return store::readPage<SysDictTypeInfoRes>(q, req.page);
}

bool DictTypeService::existsDictType(std::string_view dictType, std::optional<int64_t> exceptId) const {
    const auto& c = kSysDictTypeColumns;
    store::Query q = sysDictTypeDao().query().whereEq(c.dictType, std::string(dictType));
    if (exceptId) q = q.whereOp(c.dictId, "<>", *exceptId);
    return store::orFail(kSaveFailed, [&] { return q.fields({c.dictId}).one().has_value(); });
}

void DictTypeService::add(const SysDictTypeAddReq& req) const {
    const auto& c = kSysDictTypeColumns;
    if (existsDictType(req.type.dictType)) throw frame::ApiError(std::string(kTypeExists));
    store::orFail(kSaveFailed, [&] {
        sysDictTypeDao().query().insert(store::Data{{c.dictName, req.type.dictName},
                                                    {c.dictType, req.type.dictType},
                                                    {c.status, req.type.status},
                                                    {c.remark, req.type.remark},
                                                    {c.createBy, req.createBy}});
    });
    cache_.removeByTag(cache::kSysDictTag);
}

void DictTypeService::edit(const SysDictTypeEditReq& req) const {
    const auto& c = kSysDictTypeColumns;
    const auto& dc = kSysDictDataColumns;
    if (existsDictType(req.type.dictType, req.dictId)) throw frame::ApiError(std::string(kTypeExists));
    store::orFail(kSaveFailed, [&] {
        store::Tx tx;
        const auto& types = sysDictTypeDao();
        std::optional<store::Row> old = types.byKey(req.dictId).fields({c.dictType}).one(tx);
        if (!old)
            throw frame::ApiError::refusal(std::string(kSaveFailed),
                                           "no dictionary type " + std::to_string(req.dictId));
        const std::string oldKey = old->getText(c.dictType).value_or("");
        types.byKey(req.dictId)
            .update(tx, store::Data{{c.dictName, req.type.dictName},
                                    {c.dictType, req.type.dictType},
                                    {c.status, req.type.status},
                                    {c.remark, req.type.remark},
                                    {c.updateBy, req.updateBy}});
        // Entries refer to their type by its key text, so a renamed key takes them along. They are
        // written on every edit, renamed or not, so that their updated_at records the type's change.
        sysDictDataDao()
            .query()
            .whereEq(dc.dictType, oldKey)
            .update(tx, store::Data{{dc.dictType, req.type.dictType}});
        tx.commit();
    });
    cache_.removeByTag(cache::kSysDictTag);
}

void DictTypeService::remove(const std::vector<int64_t>& dictIds) const {
    const auto& c = kSysDictTypeColumns;
    const auto& dc = kSysDictDataColumns;
    std::vector<std::string> keys;
    store::orFail("没有要删除的数据", [&] {
        for (const auto& row :
             sysDictTypeDao().query().whereIn(c.dictId, dictIds).fields({c.dictType}).all()) {
            keys.push_back(row.getText(c.dictType).value_or(""));
        }
    });
    if (keys.empty()) {
        // Nothing to delete is still a successful delete, and every successful change drops the cache.
        cache_.removeByTag(cache::kSysDictTag);
        return;
    }
    store::Tx tx = store::orFail("删除类型失败", [] { return store::Tx(); });
    store::orFail("删除类型失败", [&] { sysDictTypeDao().query().whereIn(c.dictId, dictIds).remove(tx); });
    store::orFail("删除字典数据失败", [&] {
        sysDictDataDao().query().whereIn(dc.dictType, keys).remove(tx);
        tx.commit();
    });
    cache_.removeByTag(cache::kSysDictTag);
}

SysDictType DictTypeService::getDictById(int64_t dictId) const {
    auto type = store::orFail("获取字典类型失败", [&] { return sysDictTypeDao().findOne(dictId); });
    if (!type) throw frame::ApiError("不存在的字典类型");
    return *type;
}

Json DictTypeService::getAllDictType() const {
    return cache_.getOrLoad<Json>(cache::kSysDictTypeAll, cache::kSysDictTag, [] {
        const auto& dao = sysDictTypeDao();
        return store::orFail("获取字典类型数据出错", [&] {
            return store::toJson(dao.all(
                dao.query().whereEq(kSysDictTypeColumns.status, 1).orderAsc(kSysDictTypeColumns.dictId)));
        });
    });
}

}  // namespace velmo::settings
