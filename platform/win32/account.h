#pragma once
// The desktop account of the running process, for logins that take it as the learner's name.
#include "platform/win32/types.h"

#include <string>

namespace win32 {

enum EXTENDED_NAME_FORMAT {
    NameSamCompatible = 2,
    NameDnsDomain = 12,
};

// "<host>\<account>" for both forms. The account comes from the user database by the real user
// id, never from variables such as USER or LOGNAME, which any program can set. FALSE when the
// user id has no entry (ERROR_NONE_MAPPED).
BOOL GetUserNameEx(EXTENDED_NAME_FORMAT format, std::u16string& name);

// The host name, as the name of the account's domain.
std::u16string GetComputerName();

}  // namespace win32
