#include "hardware/devicekey.h"

#include <map>
#include <mutex>
#include <variant>

namespace devicekey {

namespace {

// Stand-in store keyed by (key path, value name), both compared without regard to case as the
// registry does.
using Data = std::variant<DWORD, CString>;

std::u16string Folded(const CString& s)
{
    std::u16string out = s.str();
    for (auto& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

struct Store {
    std::mutex m;
    std::map<std::pair<std::u16string, std::u16string>, Data> values;
};

Store& S()
{
    static Store s;
    return s;
}

}  // namespace

CString KeyPath(const CString& device)
{
    CString path;
    path.Format(u"%s\\Devices\\%s", kRoot, device);
    return path;
}

std::optional<DWORD> ReadDword(const CString& device, const CString& value)
{
    std::lock_guard lock(S().m);
    auto it = S().values.find({Folded(KeyPath(device)), Folded(value)});
    if (it == S().values.end() || !std::holds_alternative<DWORD>(it->second)) return std::nullopt;
    return std::get<DWORD>(it->second);
}

std::optional<CString> ReadString(const CString& device, const CString& value)
{
    std::lock_guard lock(S().m);
    auto it = S().values.find({Folded(KeyPath(device)), Folded(value)});
    if (it == S().values.end() || !std::holds_alternative<CString>(it->second)) return std::nullopt;
    return std::get<CString>(it->second);
}

bool WriteDword(const CString& device, const CString& value, DWORD data)
{
    std::lock_guard lock(S().m);
    S().values[{Folded(KeyPath(device)), Folded(value)}] = data;
    return true;
}

bool WriteString(const CString& device, const CString& value, const CString& data)
{
    std::lock_guard lock(S().m);
    S().values[{Folded(KeyPath(device)), Folded(value)}] = data;
    return true;
}

void ClearForTest()
{
    std::lock_guard lock(S().m);
    S().values.clear();
}

}  // namespace devicekey

bool IsNetworkDeviceEnabled(const CString& deviceKeyName)
{
    const auto enabled = devicekey::ReadDword(deviceKeyName, u"Enabled");
    return enabled && *enabled != 0;
}
