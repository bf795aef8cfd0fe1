/*
 * Presents USB devices, reached through an ITransport, with Windows-style calls: device paths are
 * enumerated, opened and used as files, and a device tree serves for resetting a device. All calls
 * share one State under one mutex, and a list or file handle is a raw pointer that counts only
 * while it is in that state's sets. A path built by SetupDiGetClassDevs goes to CreateFile, which
 * matches it against a new device listing and claims the device; ReadFile and WriteFile then run
 * bulk transfers, and closing the last file releases the claim. The CM_ calls work on a snapshot
 * taken by CM_Locate_DevNode, so that call has to come first.
 */
#include "platform/usb/usb.h"

#include "platform/usb/libusb_transport.h"
#include "platform/win32/errors.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace usb {

namespace {

// The result of one enumeration, owned by the caller's handle until SetupDiDestroyDeviceInfoList.
// Later plugging or unplugging does not change its paths.
struct DeviceList {
    GUID interfaceClass;
    std::vector<CString> paths;
};

// One open file. The endpoints are fixed at opening, so a transfer needs no further look at the
// path or the access bits.
struct FileObject {
    std::string key;
    std::u16string path;  // lower case, pipe suffix included
    DWORD access = 0;
    DWORD share = 0;
    BYTE inEndpoint = 0;   // 0: cannot read
    BYTE outEndpoint = 0;  // 0 is never a data endpoint: cannot write
};

struct Node {
    CString id;
    DeviceInfo info;
    bool isRoot = false;
};

// Handles are looked up in lists and files by address before they are dereferenced, so a null,
// closed or foreign handle is refused without being read.
struct State {
    std::mutex m;
    ITransport* transport = nullptr;
    WORD vendorId = 0;
    DWORD pipeTimeoutMs = 1000;
    std::set<DeviceList*> lists;
    std::set<FileObject*> files;
    // Number of open files per device key. An entry exists only while that number is above zero,
    // because the eject check tests for presence and not for the count.
    std::map<std::string, int> claims;
    std::vector<Node> tree;  // DEVINST n is tree[n - 1]; 1 is the root
};

State& S()
{
    static State s;
    return s;
}


// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case, as device paths carry it.
std::string GuidText(const GUID& g)
{
    // The text is 38 characters long with its braces and hyphens, so it fits with the terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

BOOL Fail(DWORD error)
{
    win32::SetLastError(error);
    return FALSE;
}

// Call with the lock held, since SetTransport may change the pointer at any time.
ITransport& Transport(State& s)
{
    if (s.transport) return *s.transport;
    return DefaultLibusbTransport();
}

// Folds only ASCII A to Z, independent of the locale; other characters pass unchanged.
std::u16string Lower(std::u16string_view s)
{
    std::u16string out(s);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

// The part of a device path that names the device, without the class: "\\?\usb#vid_..&pid_..#key#".
std::u16string DevicePrefix(const DeviceInfo& d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "\\\\?\\usb#vid_%04x&pid_%04x#", d.vendorId, d.productId);
    return Lower(CString(std::string_view(std::string(buf) + d.key + "#")).str());
}

// Sharing must hold both ways: the existing file has to permit the new access, and the new one has
// to permit the access already granted. With an existing share mode of 0, a second reader needs
// FILE_SHARE_READ, finds 0 and conflicts.
bool SharingConflicts(DWORD existingAccess, DWORD existingShare, DWORD newAccess, DWORD newShare)
{
    auto need = [](DWORD access) {
        return ((access & GENERIC_READ) ? FILE_SHARE_READ : 0u) | ((access & GENERIC_WRITE) ? FILE_SHARE_WRITE : 0u);
    };
    return (existingShare & need(newAccess)) != need(newAccess) || (newShare & need(existingAccess)) != need(existingAccess);
}

}  // namespace

void SetTransport(ITransport* transport)
{
    std::lock_guard lock(S().m);
    S().transport = transport;
}

void SetVendorId(WORD vendorId)
{
    std::lock_guard lock(S().m);
    S().vendorId = vendorId;
}

WORD GetVendorId()
{
    std::lock_guard lock(S().m);
    return S().vendorId;
}

// Applies to files already open too, because each transfer fetches the value anew.
void SetPipeTimeout(DWORD ms)
{
    std::lock_guard lock(S().m);
    S().pipeTimeoutMs = ms;
}

// ---- Device-interface enumeration --------------------------------------------------------

HDEVINFO SetupDiGetClassDevs(const GUID* classGuid, LPCTSTR, void*, DWORD flags)
{
    if (!classGuid || !(flags & DIGCF_DEVICEINTERFACE)) {
        win32::SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HDEVINFO;
    }
    State& s = S();
    std::lock_guard lock(s.m);
    auto list = std::make_unique<DeviceList>();
    list->interfaceClass = *classGuid;
    const CString cls(std::string_view(GuidText(*classGuid)));
    // The vendor id is the only filter. The class GUID selects nothing; it is just appended to
    // each path.
    for (const DeviceInfo& d : Transport(s).ListDevices()) {
        if (s.vendorId != 0 && d.vendorId != s.vendorId) continue;
        list->paths.push_back(CString(DevicePrefix(d)) + cls);
    }
    // Ownership passes to the caller through the handle.
    DeviceList* raw = list.release();
    s.lists.insert(raw);
    return raw;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, void*, const GUID* interfaceClass, DWORD index,
                                 SP_DEVICE_INTERFACE_DATA* data)
{
    State& s = S();
    std::lock_guard lock(s.m);
    auto* list = static_cast<DeviceList*>(handle);
    if (!s.lists.count(list) || !data) return Fail(ERROR_INVALID_PARAMETER);
    // An index equal to the size ends the caller's loop, and so does a class other than the one
    // the list was made for.
    if ((interfaceClass && !(*interfaceClass == list->interfaceClass)) || index >= list->paths.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    data->InterfaceClassGuid = list->interfaceClass;
    // The index travels in Reserved and is what SetupDiGetDeviceInterfaceDetail later uses to find
    // the path, so callers must leave it untouched.
    data->Reserved = index;
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetail(HDEVINFO handle, const SP_DEVICE_INTERFACE_DATA* data, CString* devicePath)
{
    State& s = S();
    std::lock_guard lock(s.m);
    auto* list = static_cast<DeviceList*>(handle);
    if (!s.lists.count(list) || !data || !devicePath || data->Reserved >= list->paths.size())
        return Fail(ERROR_INVALID_PARAMETER);
    *devicePath = list->paths[data->Reserved];
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle)
{
    State& s = S();
    std::lock_guard lock(s.m);
    auto* list = static_cast<DeviceList*>(handle);
    // Erasing is also the validity check, so destroying a list twice fails here instead of
    // deleting it twice.
    if (!s.lists.erase(list)) return Fail(ERROR_INVALID_HANDLE);
    delete list;
    return TRUE;
}

// ---- Files --------------------------------------------------------------------------------

HANDLE CreateFile(LPCTSTR path, DWORD access, DWORD shareMode, void*, DWORD, DWORD, HANDLE)
{
    win32::SetLastError(ERROR_SUCCESS);
    if (!path || !(access & (GENERIC_READ | GENERIC_WRITE))) {
        win32::SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string full = Lower(path);
    // a pipe is named after the class part of the path: "...}\pipeNN"
    std::u16string device = full;
    int pipe = -1;
    // A path that ends at the brace is the device itself and leaves pipe at -1. Anything after the
    // last brace must be a pipe suffix.
    if (const auto close = full.rfind(u'}'); close != std::u16string::npos && close + 1 < full.size()) {
        const std::u16string suffix = full.substr(close + 1);
        // Five characters of "\pipe" and at least one digit make six the shortest valid suffix.
        if (suffix.size() < 6 || suffix.compare(0, 5, u"\\pipe") != 0) {
            win32::SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        pipe = 0;
        for (size_t i = 5; i < suffix.size(); ++i) {
            // Testing pipe before the next digit is added keeps a long run of digits from
            // overflowing. "\pipe02" goes 0, 0, 2; "\pipe160" reaches 16 and is refused at the
            // last digit, while "\pipe16" leaves the loop and is refused by the range check below.
            if (suffix[i] < u'0' || suffix[i] > u'9' || pipe > 15) {
                win32::SetLastError(ERROR_FILE_NOT_FOUND);
                return INVALID_HANDLE_VALUE;
            }
            pipe = pipe * 10 + (suffix[i] - u'0');
        }
        if (pipe < 1 || pipe > 15) {
            win32::SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        // a pipe has one direction
        if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) {
            win32::SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        // From here the device part is matched without the suffix, while full keeps it for the
        // sharing check.
        device = full.substr(0, close + 1);
    }

    State& s = S();
    std::lock_guard lock(s.m);
    const DeviceInfo* found = nullptr;
    // Listed anew, so a path from an older enumeration fails once its device is gone. The vector
    // must stay alive as long as found points into it.
    const auto devices = Transport(s).ListDevices();
    for (const auto& d : devices) {
        const std::u16string prefix = DevicePrefix(d);
        // The size test comes first because it makes the index just past the prefix valid. The
        // class part only has to be in braces, in line with the enumeration, which lists the same
        // devices under whichever class is asked for.
        if (device.size() > prefix.size() && device.compare(0, prefix.size(), prefix) == 0 &&
            device[prefix.size()] == u'{' && device.back() == u'}' && (s.vendorId == 0 || d.vendorId == s.vendorId)) {
            found = &d;
            break;
        }
    }
    if (!found) {
        win32::SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Only files with the same full path compete, so a read pipe and a write pipe of one device
    // can both be open with share mode 0.
    for (const FileObject* f : s.files) {
        if (f->path == full && SharingConflicts(f->access, f->share, access, shareMode)) {
            win32::SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
    }
    // The first file on a device claims it and later ones only raise the count. The lookup creates
    // a zero entry, which must be erased again if the claim fails, or the device would look open
    // to the eject check.
    int& claims = s.claims[found->key];
    if (claims == 0 && !Transport(s).Claim(found->key)) {
        s.claims.erase(found->key);
        win32::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ++claims;
    auto* f = new FileObject;
    f->key = found->key;
    f->path = full;
    f->access = access;
    f->share = shareMode;
    // The device path uses the default pipes, a pipe path its own number. Bit 7 marks device to
    // host, so "\pipe02" opened for reading gives 0x80 | 2 = 0x82.
    const int in = pipe < 0 ? kReadPipe : pipe;
    const int out = pipe < 0 ? kWritePipe : pipe;
    if (access & GENERIC_READ) f->inEndpoint = static_cast<BYTE>(0x80 | in);
    if (access & GENERIC_WRITE) f->outEndpoint = static_cast<BYTE>(out);
    s.files.insert(f);
    return f;
}

namespace {

// Looks the handle up and copies what a transfer needs, so the transfer runs without the lock.
bool TransferTarget(HANDLE file, bool reading, std::string& key, BYTE& endpoint, DWORD& timeout, ITransport*& t)
{
    State& s = S();
    std::lock_guard lock(s.m);
    auto* f = static_cast<FileObject*>(file);
    if (!s.files.count(f)) {
        win32::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    endpoint = reading ? f->inEndpoint : f->outEndpoint;
    // A zero endpoint means the file was not opened for this direction.
    if (endpoint == 0) {
        win32::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    key = f->key;
    timeout = s.pipeTimeoutMs;
    // The pointer is used after the lock is dropped, so the transport must outlive transfers that
    // are under way.
    t = &Transport(s);
    return true;
}

}  // namespace

BOOL ReadFile(HANDLE file, void* buffer, DWORD n, DWORD* read, void*)
{
    // Cleared first, so the caller sees 0 bytes on every failure path.
    if (read) *read = 0;
    std::string key;
    BYTE ep = 0;
    DWORD timeout = 0;
    ITransport* t = nullptr;
    if (!TransferTarget(file, true, key, ep, timeout, t)) return FALSE;
    // An empty read succeeds without reaching the transport, but only after the handle and its
    // direction were checked.
    if (n == 0) return TRUE;
    const int r = t->Bulk(key, ep, static_cast<BYTE*>(buffer), static_cast<int>(n), timeout);
    // Only a negative result is a failure; 0 after a time-out goes back as a successful empty
    // read.
    if (r < 0) return Fail(ERROR_GEN_FAILURE);
    if (read) *read = static_cast<DWORD>(r);
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD n, DWORD* written, void*)
{
    if (written) *written = 0;
    std::string key;
    BYTE ep = 0;
    DWORD timeout = 0;
    ITransport* t = nullptr;
    if (!TransferTarget(file, false, key, ep, timeout, t)) return FALSE;
    if (n == 0) return TRUE;
    // the transport does not write into an out buffer; the copy keeps the interface simple
    std::vector<BYTE> data(static_cast<const BYTE*>(buffer), static_cast<const BYTE*>(buffer) + n);
    const int r = t->Bulk(key, ep, data.data(), static_cast<int>(n), timeout);
    if (r < 0) return Fail(ERROR_GEN_FAILURE);
    // A short transfer also returns TRUE, so the caller has to compare this count with n.
    if (written) *written = static_cast<DWORD>(r);
    return TRUE;
}

BOOL CloseHandle(HANDLE file)
{
    State& s = S();
    std::lock_guard lock(s.m);
    auto* f = static_cast<FileObject*>(file);
    if (!s.files.erase(f)) return Fail(ERROR_INVALID_HANDLE);
    auto it = s.claims.find(f->key);
    // With two files open the first close takes the count from 2 to 1 and keeps the claim; the
    // second reaches 0 and releases the device. The lock is held throughout, so no CreateFile can
    // come between.
    if (it != s.claims.end() && --it->second == 0) {
        s.claims.erase(it);
        Transport(s).Release(f->key);
    }
    delete f;
    return TRUE;
}

// ---- Device tree --------------------------------------------------------------------------

namespace {

// Node numbers start at 1, so 0 is never valid. The pointer is good only until the tree is
// rebuilt, and a number kept from before a rebuild indexes the new tree.
const Node* NodeAt(State& s, DEVINST n) { return n >= 1 && n <= s.tree.size() ? &s.tree[n - 1] : nullptr; }

}  // namespace

CONFIGRET CM_Locate_DevNode(DEVINST* node, LPCTSTR deviceId, ULONG)
{
    if (!node) return CR_FAILURE;
    State& s = S();
    std::lock_guard lock(s.m);
    // The snapshot is replaced on each call with a valid node pointer, even if the wanted id is
    // then not found.
    s.tree.clear();
    DeviceInfo root;
    // Makes an eject of the root end in a veto.
    root.removable = false;
    s.tree.push_back(Node{u"HTREE\\ROOT\\0", root, true});
    // The tree has two levels, the root and every listed device; the vendor id does not filter
    // here.
    for (const DeviceInfo& d : Transport(s).ListDevices()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "USB\\VID_%04X&PID_%04X\\", d.vendorId, d.productId);
        s.tree.push_back(Node{CString(std::string_view(std::string(buf) + d.key)), d, false});
    }
    if (!deviceId || !*deviceId) {
        *node = 1;
        return CR_SUCCESS;
    }
    // Both sides are lowered, so the id matches in either case although the tree stores its hex
    // digits in capitals.
    const std::u16string wanted = Lower(deviceId);
    for (size_t i = 0; i < s.tree.size(); ++i) {
        if (Lower(s.tree[i].id.str()) == wanted) {
            *node = static_cast<DEVINST>(i + 1);
            return CR_SUCCESS;
        }
    }
    return CR_NO_SUCH_DEVNODE;
}

CONFIGRET CM_Get_Child(DEVINST* child, DEVINST node, ULONG)
{
    State& s = S();
    std::lock_guard lock(s.m);
    const Node* n = NodeAt(s, node);
    if (!n || !child) return CR_INVALID_DEVNODE;
    // Only the root has children, and the first device always sits right behind it as node 2.
    if (!n->isRoot || s.tree.size() < 2) return CR_NO_SUCH_DEVNODE;
    *child = 2;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Sibling(DEVINST* sibling, DEVINST node, ULONG)
{
    State& s = S();
    std::lock_guard lock(s.m);
    const Node* n = NodeAt(s, node);
    if (!n || !sibling) return CR_INVALID_DEVNODE;
    // Devices are siblings in listing order. In a tree of three entries node 2 leads to 3, and
    // node 3 ends the walk because 4 > 3.
    if (n->isRoot || node + 1 > s.tree.size()) return CR_NO_SUCH_DEVNODE;
    *sibling = node + 1;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Parent(DEVINST* parent, DEVINST node, ULONG)
{
    State& s = S();
    std::lock_guard lock(s.m);
    const Node* n = NodeAt(s, node);
    if (!n || !parent) return CR_INVALID_DEVNODE;
    if (n->isRoot) return CR_NO_SUCH_DEVNODE;
    *parent = 1;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_DevNode_Status(ULONG* status, ULONG* problem, DEVINST node, ULONG)
{
    State& s = S();
    std::lock_guard lock(s.m);
    const Node* n = NodeAt(s, node);
    if (!n || !status || !problem) return CR_INVALID_DEVNODE;
    *status = n->info.removable ? DN_REMOVABLE : 0;
    *problem = 0;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_ID(DEVINST node, CString* deviceId, ULONG)
{
    State& s = S();
    std::lock_guard lock(s.m);
    const Node* n = NodeAt(s, node);
    if (!n || !deviceId) return CR_INVALID_DEVNODE;
    *deviceId = n->id;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_DevNode_Registry_Property(DEVINST node, ULONG property, CString* value, ULONG)
{
    State& s = S();
    std::lock_guard lock(s.m);
    const Node* n = NodeAt(s, node);
    if (!n || !value) return CR_INVALID_DEVNODE;
    // The description is the one property held; a request for another, or a device without a name,
    // gives CR_NO_SUCH_VALUE.
    if (property != CM_DRP_DEVICEDESC || n->info.name.IsEmpty()) return CR_NO_SUCH_VALUE;
    *value = n->info.name;
    return CR_SUCCESS;
}

CONFIGRET CM_Request_Device_Eject(DEVINST node, int* vetoType, CString* vetoName, ULONG)
{
    State& s = S();
    // A unique_lock, because it has to be released before the reset.
    std::unique_lock lock(s.m);
    const Node* n = NodeAt(s, node);
    if (!n) return CR_INVALID_DEVNODE;
    auto veto = [&](int type) {
        if (vetoType) *vetoType = type;
        if (vetoName) *vetoName = n->id;
        return CR_REMOVE_VETOED;
    };
    if (!n->info.removable) return veto(1);
    // an open handle vetoes, as on the platform
    if (s.claims.count(n->info.key)) return veto(6);
    const std::string key = n->info.key;
    ITransport& t = Transport(s);
    // The reset runs unlocked, so calls from other threads need not wait for it.
    lock.unlock();
    if (!t.Reset(key)) return veto(1);
    if (vetoType) *vetoType = 0;
    return CR_SUCCESS;
}

}  // namespace usb
