#include "settings/dict_data_service.hpp"

#include <algorithm>
#include <cctype>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "settings/dict_data_dao.hpp"
#include "settings/dict_type_dao.hpp"
#include "store/db_error.hpp"

namespace velmo::settings {

namespace {

constexpr std::string_view kDataReadFailed = "获取字典数据失败";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

Json entryJson(const DictDataRes& e) {
    Json out = Json::object();
    out["key"] = e.key;
    out["value"] = e.value;
    out["isDefault"] = e.isDefault;
    out["remark"] = e.remark;
    return out;
}

}  // namespace

Json DictRes::toJson() const {
    Json out = Json::object();
    out["info"] = info ? *info : Json(nullptr);
    if (values.empty()) {
        out["values"] = nullptr;
    } else {
        Json list = Json::array();
        for (const auto& e : values) list.push_back(entryJson(e));
        out["values"] = std::move(list);
    }
    return out;
}

std::optional<DictRes> DictRes::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    DictRes out;
    auto info = json.find("info");
    if (info != json.end() && info->is_object()) {
        out.info = *info;
    } else if (info != json.end() && !info->is_null()) {
        return std::nullopt;
    }
    auto values = json.find("values");
    if (values == json.end() || values->is_null()) return out;
    if (!values->is_array()) return std::nullopt;
    for (const Json& item : *values) {
        if (!item.is_object()) return std::nullopt;
        DictDataRes e;
        e.key = item.value("key", "");
        e.value = item.value("value", "");
        e.isDefault = item.value("isDefault", int64_t{0});
        e.remark = item.value("remark", "");
        out.values.push_back(std::move(e));
    }
    return out;
}

std::shared_ptr<const Json> DictDataService::storedDict(const std::string& dictType) const {
    const std::string key = cache::kSysDictPrefix + dictType;
    if (auto cached = cache_.getShared(key)) {
        if (!cached->is_string()) return cached;
        // Redis mode keeps the JSON text.
        if (auto decoded = cache::decodeCached(*cached); decoded && decoded->is_object()) {
            return std::make_shared<const Json>(std::move(*decoded));
        }
        throw frame::ApiError(std::string(kDataReadFailed),
                              "cached dictionary " + key + " cannot be decoded");
    }

    const auto& tc = kSysDictTypeColumns;
    const auto& dc = kSysDictDataColumns;
    DictRes dict;
    try {
        auto row = sysDictTypeDao()
                       .query()
                       .whereEq(tc.dictType, dictType)
                       .whereEq(tc.status, 1)
                       .fields({tc.dictName, tc.remark})
                       .one();
        if (row) {
            Json info = Json::object();
            info["name"] = row->getText(tc.dictName).value_or("");
            info["remark"] = row->getText(tc.remark).value_or("");
            dict.info = std::move(info);
        }
    } catch (const store::DbError& e) {
        throw frame::ApiError("获取字典类型失败", e.what());
    }
    try {
        auto rows = sysDictDataDao()
                        .query()
                        .whereEq(dc.dictType, dictType)
                        .fields({dc.dictValue, dc.dictLabel, dc.isDefault, dc.remark})
                        .orderAsc(dc.dictSort)
                        .orderAsc(dc.dictCode)
                        .all();
        dict.values.reserve(rows.size());
        for (const auto& r : rows) {
            dict.values.push_back(
                DictDataRes{r.getText(dc.dictValue).value_or(""), r.getText(dc.dictLabel).value_or(""),
                            r.getI64(dc.isDefault).value_or(0), r.getText(dc.remark).value_or("")});
        }
    } catch (const store::DbError& e) {
        throw frame::ApiError(std::string(kDataReadFailed), e.what());
    }
    auto stored = std::make_shared<const Json>(dict.toJson());
    // A disabled or unknown type, or one without entries, is read again next time: it may be about to
    // be filled in, and only changes that succeed drop the cache.
    if (dict.info && !dict.values.empty()) {
        cache_.set(key, *stored, std::chrono::milliseconds{0}, cache::kSysDictTag);
    }
    return stored;
}

Json DictDataService::dictJson(const GetDictReq& req) const {
    std::shared_ptr<const Json> stored = storedDict(req.dictType);
    // The stored value may be shared with other requests: the default override works on the copy.
    Json out = *stored;
    if (!req.defaultValue.empty()) {
        auto values = out.find("values");
        if (values != out.end() && values->is_array()) {
            for (Json& item : *values) {
                if (!item.is_object()) continue;
                const auto key = item.find("key");
                const bool match = key != item.end() && key->is_string() &&
                                   equalsIgnoringCase(key->get_ref<const std::string&>(), req.defaultValue);
                item["isDefault"] = match ? 1 : 0;
            }
        }
    }
    return out;
}

DictRes DictDataService::getDictWithDataByType(const GetDictReq& req) const {
    std::shared_ptr<const Json> stored = storedDict(req.dictType);
    std::optional<DictRes> dict = DictRes::fromJson(*stored);
    if (!dict) {
        throw frame::ApiError(std::string(kDataReadFailed),
                              "cached dictionary " + req.dictType + " has another shape");
    }
    if (!req.defaultValue.empty()) {
        for (auto& e : dict->values) e.isDefault = equalsIgnoringCase(e.key, req.defaultValue) ? 1 : 0;
    }
    return std::move(*dict);
}

store::Page<SysDictData> DictDataService::dictDataList(const SelectDictPageReq& req) const {
    const auto& c = kSysDictDataColumns;
    store::Query q = sysDictDataDao().query();
    if (!req.dictLabel.empty()) q = q.whereLike(c.dictLabel, store::likeContains(req.dictLabel));
    if (!req.status.empty()) q = q.whereEq(c.status, frame::parseInt64(req.status).value_or(0));
    if (!req.dictType.empty()) q = q.whereEq(c.dictType, req.dictType);
    return store::readPage<SysDictData>(q.orderAsc(c.dictSort).orderAsc(c.dictCode), req.page);
}

namespace {

store::Data entryData(const DictDataInput& in) {
    const auto& c = kSysDictDataColumns;
    return store::Data{{c.dictLabel, in.dictLabel}, {c.dictValue, in.dictValue}, {c.dictType, in.dictType},
                       {c.dictSort, in.dictSort},   {c.cssClass, in.cssClass},   {c.listClass, in.listClass},
                       {c.isDefault, in.isDefault}, {c.status, in.status},       {c.remark, in.remark}};
}

}  // namespace

int64_t DictDataService::addSave(const DictDataAddReq& req) const {
    store::Data data = entryData(req.entry);
    data.set(kSysDictDataColumns.createBy, req.createBy);
    int64_t code = 0;
    try {
        code = static_cast<int64_t>(sysDictDataDao().query().insert(std::move(data)));
    } catch (const store::DbError& e) {
        throw frame::ApiError("添加字典数据失败", e.what());
    }
    cache_.removeByTag(cache::kSysDictTag);
    return code;
}

SysDictData DictDataService::getDictDataById(int64_t dictCode) const {
    std::optional<SysDictData> entry;
    try {
        entry = sysDictDataDao().findOne(dictCode);
    } catch (const store::DbError& e) {
        throw frame::ApiError(std::string(kDataReadFailed), e.what());
    }
    if (!entry) throw frame::ApiError(std::string(kDataReadFailed));
    return *entry;
}

void DictDataService::editSaveData(const EditDictDataReq& req) const {
    store::Data data = entryData(req.entry);
    data.set(kSysDictDataColumns.updateBy, req.updateBy);
    try {
        sysDictDataDao().byKey(req.dictCode).update(std::move(data));
    } catch (const store::DbError& e) {
        throw frame::ApiError("修改字典数据失败", e.what());
    }
    cache_.removeByTag(cache::kSysDictTag);
}

void DictDataService::deleteDictDataByIds(const std::vector<int64_t>& ids) const {
    try {
        sysDictDataDao().query().whereIn(kSysDictDataColumns.dictCode, ids).remove();
    } catch (const store::DbError& e) {
        throw frame::ApiError("删除失败", e.what());
    }
    cache_.removeByTag(cache::kSysDictTag);
}

}  // namespace velmo::settings
