/*
 * Looks up one dictionary by its type key, reading sys_dict_type and sys_dict_data on a cache
 * miss. The rows become a DictRes, whose JSON form serves as both the cache entry and the reply,
 * so toJson, fromJson and schema have to change together. One entry point returns the dictionary
 * as an object and the other as encoded text. Both pass the same key, tag, loader and keep rule to
 * the cache, and both apply a requested default only after the cached dictionary has been
 * obtained.
 */
#include "settings/dict_data_service.hpp"

#include <algorithm>
#include <cctype>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "settings/dict_data.hpp"
#include "settings/dict_type.hpp"
#include "store/service_error.hpp"

namespace velmo::cache {

// A dictionary is cached in its reply form, the same JSON in memory and in Redis.
template <>
struct CacheCodec<settings::DictRes> {
    static Json encode(const settings::DictRes& value) { return value.toJson(); }
    static std::optional<settings::DictRes> decode(const Json& json) {
        return settings::DictRes::fromJson(json);
    }
};

}  // namespace velmo::cache

namespace velmo::settings {

namespace {

constexpr std::string_view kDataReadFailed = "获取字典数据失败";

// The four-iterator std::equal also compares lengths, so "1" does not match "10". The casts matter
// because std::tolower is undefined for a negative char, which bytes of UTF-8 text can be.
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

// Written by hand beside toJson: both members are nullable here because toJson writes null for an
// absent type and for an empty entry list.
Json DictRes::schema() {
    Json entry = frame::objectSchema({{"key", frame::textSchema()},
                                      {"value", frame::textSchema()},
                                      {"isDefault", frame::integerSchema()},
                                      {"remark", frame::textSchema()}});
    Json info = frame::objectSchema({{"name", frame::textSchema()}, {"remark", frame::textSchema()}});
    return frame::named(
        "DictRes", frame::objectSchema(
                       {{"info", frame::nullable(std::move(info))},
                        {"values", frame::nullable(frame::arrayOf(frame::named("DictDataRes", entry)))}}));
}

Json DictRes::toJson() const {
    Json out = Json::object();
    out["info"] = info ? *info : Json(nullptr);
    // An empty list is written as null rather than []; fromJson turns null back into an empty
    // vector, so the round trip loses nothing.
    if (values.empty()) {
        out["values"] = nullptr;
    } else {
        Json list = Json::array();
        for (const auto& e : values) list.push_back(entryJson(e));
        out["values"] = std::move(list);
    }
    return out;
}

// Missing and null are accepted alike for both members, while any other wrong type for info,
// values or an entry rejects the whole dictionary. {"info": null} therefore gives a dictionary
// without type or entries, and {"values": 5} gives nullopt.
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
        // The int64_t default also fixes the type that value() returns; a plain 0 would read the
        // flag as int.
        e.isDefault = item.value("isDefault", int64_t{0});
        e.remark = item.value("remark", "");
        out.values.push_back(std::move(e));
    }
    return out;
}

// The two reads are independent: a disabled or unknown type leaves info absent, but its entries
// are still read and returned. Each read has its own failure message.
DictRes DictDataService::readDict(const std::string& dictType) const {
    const auto& tc = kSysDictTypeColumns;
    const auto& dc = kSysDictDataColumns;
    DictRes dict;
    auto row = store::orFail("获取字典类型失败", [&] {
        return sysDictTypeDao()
            .query()
            .whereEq(tc.dictType, dictType)
            .whereEq(tc.status, 1)
            .fields({tc.dictName, tc.remark})
            .one();
    });
    if (row) {
        Json info = Json::object();
        info["name"] = row->getText(tc.dictName).value_or("");
        info["remark"] = row->getText(tc.remark).value_or("");
        dict.info = std::move(info);
    }
    // Entries with the same dict_sort follow dict_code, which keeps the order of ties from
    // depending on the database.
    auto rows = store::orFail(kDataReadFailed, [&] {
        return sysDictDataDao()
            .query()
            .whereEq(dc.dictType, dictType)
            .fields({dc.dictValue, dc.dictLabel, dc.isDefault, dc.remark})
            .orderAsc(dc.dictSort)
            .orderAsc(dc.dictCode)
            .all();
    });
    dict.values.reserve(rows.size());
    for (const auto& r : rows) {
        // Positional initialisation: the order must follow the members of DictDataRes, where the
        // stored value goes into key and the label into value. Swapping the two text arguments
        // would still compile.
        dict.values.push_back(
            DictDataRes{r.getText(dc.dictValue).value_or(""), r.getText(dc.dictLabel).value_or(""),
                        r.getI64(dc.isDefault).value_or(0), r.getText(dc.remark).value_or("")});
    }
    return dict;
}

namespace {

// A disabled or unknown type, or one without entries, is read again next time: it may be about to be
// filled in, and only changes that succeed drop the cache.
bool worthKeeping(const DictRes& dict) { return dict.info.has_value() && !dict.values.empty(); }

}  // namespace

DictRes DictDataService::getDictWithDataByType(const GetDictReq& req) const {
    DictRes dict = cache_.getOrLoad<DictRes>(
        cache::kSysDictPrefix + req.dictType, cache::kSysDictTag, [&] { return readDict(req.dictType); },
        worthKeeping);
    // The default override belongs to this reply only: the cached entry keeps the stored flags.
    if (!req.defaultValue.empty()) {
        // Every flag is rewritten, not just the matching one. With stored flags a=1, b=0 and a
        // defaultValue of "B", the reply has a=0, b=1; a value that matches no key leaves all
        // flags 0.
        for (auto& e : dict.values) e.isDefault = equalsIgnoringCase(e.key, req.defaultValue) ? 1 : 0;
    }
    return dict;
}

frame::JsonText DictDataService::dictText(const GetDictReq& req) const {
    // An override changes the flags for this request, so the shared cached text cannot be used and
    // the reply is encoded anew.
    if (!req.defaultValue.empty()) {
        return {std::make_shared<const std::string>(frame::encodeJson(getDictWithDataByType(req).toJson()))};
    }
    return {cache_.getOrLoadText<DictRes>(
        cache::kSysDictPrefix + req.dictType, cache::kSysDictTag, [&] { return readDict(req.dictType); },
        worthKeeping)};
}

}  // namespace velmo::settings
