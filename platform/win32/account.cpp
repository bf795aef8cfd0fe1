/*
 * Builds the "<host>\<account>" name of the user running the process from the host name and the
 * user database.
 */
#include "platform/win32/account.h"

#include "platform/win32/codepage.h"
#include "platform/win32/errors.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace win32 {

std::u16string GetComputerName()
{
    char host[256] = {};
    // The last byte of the zeroed buffer is kept back, so a truncated name still ends in a
    // terminator.
    if (gethostname(host, sizeof host - 1) != 0) return u"localhost";
    std::string h(host);
    // the short name, as the platform's NetBIOS-style domain part
    if (size_t dot = h.find('.'); dot != std::string::npos) h.resize(dot);
    return Utf8ToUtf16(h.empty() ? "localhost" : h);
}

BOOL GetUserNameEx(EXTENDED_NAME_FORMAT format, std::u16string& name)
{
    if (format != NameSamCompatible && format != NameDnsDomain) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit, hence the fallback size.
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A missing entry is no error to getpwuid_r: it returns 0 and leaves found null.
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name ||
        !*found->pw_name) {
        SetLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    name = GetComputerName() + u"\\" + Utf8ToUtf16(found->pw_name);
    return TRUE;
}

}  // namespace win32
