#pragma once
// Routes of the system settings.

#include "frame/router.hpp"

namespace velmo::settings {

class DictTypeHandler;
class DictDataHandler;
class ConfigHandler;
class WebSetHandler;

/// <config>/dict/type/{list,add,one,edit,delete,optionSelect} and
/// <config>/dict/data/{GetDictData,list,add,one,edit,delete}.
void bindDictRoutes(const frame::Group& configGroup, DictTypeHandler& types, DictDataHandler& data);

/// <config>/sysConfig/{list,add,one,edit,delete}, <config>/sysWebSet and <config>/sysWebSet/update.
void bindConfigRoutes(const frame::Group& configGroup, ConfigHandler& configs, WebSetHandler& webSet);

}  // namespace velmo::settings
