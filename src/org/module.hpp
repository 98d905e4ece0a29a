#pragma once
// The organisation: accounts and the signed-in user's own data, departments; the posts are a module of
// their own (a plain table, see boot/modules.cpp).

#include "org/account_settings.hpp"
#include "wiring/module.hpp"

namespace velmo::org {

wiring::Module module();

/// What ends an account's sessions when its access or its password changes. The sessions belong to the
/// sign-in module, which is built after this one and fills this in; account changes call it through
/// AccountSettings::endSessions.
struct SessionEnding {
    EndSessions end;
};

}  // namespace velmo::org
