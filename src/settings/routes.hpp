#pragma once
// Routes of the system settings.

#include "frame/router.hpp"

namespace velmo::settings {

class DictTypeHandler;
class DictDataHandler;

/// <config>/dict/type/{list,add,one,edit,delete,optionSelect} and
/// <config>/dict/data/{GetDictData,list,add,one,edit,delete}.
void bindDictRoutes(const frame::Group& configGroup, DictTypeHandler& types, DictDataHandler& data);

}  // namespace velmo::settings
