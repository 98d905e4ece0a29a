#pragma once
// Every key and tag the services file in the tagged cache. A change of the rows behind an entry drops
// its tag (or the key itself), so each key belongs with the tag its writers file it under.

namespace velmo::cache {

/// List of all menu rules; filed under kSysAuthTag.
inline constexpr const char* kSysAuthMenu = "cacheOv2_sysAuthMenu";
/// Tag of the menu-rule and role lists, dropped by changes of menu rules, roles and departments.
inline constexpr const char* kSysAuthTag = "cacheOv2_sysAuthTag";
/// List of all roles; filed under kSysAuthTag.
inline constexpr const char* kSysRole = "cacheOv2_sysRole";
/// Prefix of one dictionary type with its values (followed by the type); filed under kSysDictTag.
inline constexpr const char* kSysDictPrefix = "cacheOv2_sysDict_";
/// List of the enabled dictionary types; filed under kSysDictTag.
inline constexpr const char* kSysDictTypeAll = "cacheOv2_sysDict_dict_type_all";
/// Tag of every dictionary entry.
inline constexpr const char* kSysDictTag = "cacheOv2_sysDictTag";
/// Tag of the system parameters, and also the prefix of one parameter's key (followed by its key).
inline constexpr const char* kSysConfigTag = "cacheOv2_sysConfigTag";
/// The site settings record; filed under no tag.
inline constexpr const char* kSysWebSet = "cacheOv2_sysWebSet";

}  // namespace velmo::cache
