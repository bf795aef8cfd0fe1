#pragma once
// The interface unit's USB connection in the shape the link code uses: device-interface
// enumeration, the device and its pipes as files, and the device tree for ejecting (restarting)
// a device. libusb stands behind it; tests put a scripted transport in its place.
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

#include <string>
#include <vector>

namespace usb {

// ---- The transport behind every function below ------------------------------------------

struct DeviceInfo {
    std::string key;  // the port path ("1-4.2"), stable while the device is attached
    WORD vendorId = 0;
    WORD productId = 0;
    CString name;     // the name the system lists the device under
    bool removable = true;
};

class ITransport
{
public:
    virtual ~ITransport() = default;
    virtual std::vector<DeviceInfo> ListDevices() = 0;
    // Takes the device for this process; false when it is gone or in use elsewhere.
    virtual bool Claim(const std::string& key) = 0;
    virtual void Release(const std::string& key) = 0;
    // One bulk transfer on an endpoint (bit 7 set: device to host). Returns the bytes moved,
    // 0 when a read got nothing within the time-out, -1 on failure.
    virtual int Bulk(const std::string& key, BYTE endpoint, BYTE* data, int length, DWORD timeoutMs) = 0;
    // Restarts the device; it is gone until it attaches again.
    virtual bool Reset(const std::string& key) = 0;
};

// nullptr: the libusb transport. The caller keeps its transport alive while installed.
void SetTransport(ITransport* transport);

// A device-interface class is exposed by the USB devices of this vendor (0: of any vendor);
// which of them is the right one the caller tells by the product id in the device path.
void SetVendorId(WORD vendorId);
WORD GetVendorId();

// How long a pipe read or write waits for the device; a read that gets nothing in this time
// returns success with 0 bytes, as the device driver does.
void SetPipeTimeout(DWORD ms);

// The pipes of the interface unit's driver: the number is the endpoint number.
constexpr int kReadPipe = 2;   // "PIPE02", bulk in
constexpr int kWritePipe = 3;  // "PIPE03", bulk out
constexpr int kPacketSize = 64;

// ---- Errors ------------------------------------------------------------------------------

// Failures leave the platform's last error (win32::GetLastError).

// ---- Device-interface enumeration --------------------------------------------------------

using HDEVINFO = void*;
inline HDEVINFO const INVALID_HDEVINFO = reinterpret_cast<HDEVINFO>(-1);
constexpr DWORD DIGCF_PRESENT = 0x02;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize = sizeof(SP_DEVICE_INTERFACE_DATA);
    GUID InterfaceClassGuid;
    DWORD Flags = 0;
    ULONG_PTR Reserved = 0;
};

// The present devices that expose the interface class, as a list to walk.
HDEVINFO SetupDiGetClassDevs(const GUID* classGuid, LPCTSTR enumerator, void* parent, DWORD flags);
// The index-th interface of the list; FALSE with ERROR_NO_MORE_ITEMS past the end.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO list, void* deviceInfo, const GUID* interfaceClass, DWORD index,
                                 SP_DEVICE_INTERFACE_DATA* data);
// The device path of an interface: "\\?\usb#vid_xxxx&pid_xxxx#<port>#{class}" (lower case).
BOOL SetupDiGetDeviceInterfaceDetail(HDEVINFO list, const SP_DEVICE_INTERFACE_DATA* data, CString* devicePath);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO list);

// ---- The device and its pipes as files ---------------------------------------------------

using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(-1);
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// Opens a device path, or a pipe of it: the path followed by "\PIPEnn". A pipe is opened for
// reading (bulk in endpoint nn) or for writing (bulk out endpoint nn); the device itself reads
// and writes on the default pipes. Share mode 0 keeps others off the same path while it is open.
HANDLE CreateFile(LPCTSTR path, DWORD access, DWORD shareMode, void* security, DWORD creation, DWORD flags,
                  HANDLE templateFile);
// Reads up to n bytes (one transfer). Success with 0 bytes when nothing came within the time-out.
BOOL ReadFile(HANDLE file, void* buffer, DWORD n, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD n, DWORD* written, void* overlapped);
BOOL CloseHandle(HANDLE file);

// ---- The device tree (configuration manager) ---------------------------------------------

using DEVINST = DWORD;
using CONFIGRET = DWORD;
constexpr CONFIGRET CR_SUCCESS = 0x00;
constexpr CONFIGRET CR_FAILURE = 0x13;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
constexpr CONFIGRET CR_NO_SUCH_VALUE = 0x25;
constexpr CONFIGRET CR_REMOVE_VETOED = 0x17;
constexpr ULONG DN_HAS_PROBLEM = 0x00000400;
constexpr ULONG DN_REMOVABLE = 0x00004000;
constexpr ULONG CM_DRP_DEVICEDESC = 0x01;
constexpr ULONG CM_DRP_FRIENDLYNAME = 0x0D;

// The root of the tree (deviceId null); the tree is a snapshot taken here.
CONFIGRET CM_Locate_DevNode(DEVINST* node, LPCTSTR deviceId, ULONG flags);
CONFIGRET CM_Get_Child(DEVINST* child, DEVINST node, ULONG flags);
CONFIGRET CM_Get_Sibling(DEVINST* sibling, DEVINST node, ULONG flags);
CONFIGRET CM_Get_Parent(DEVINST* parent, DEVINST node, ULONG flags);
CONFIGRET CM_Get_DevNode_Status(ULONG* status, ULONG* problem, DEVINST node, ULONG flags);
CONFIGRET CM_Get_Device_ID(DEVINST node, CString* deviceId, ULONG flags);
// A text property of the node (its friendly name, its description): what the machine's device
// registry holds for it.
CONFIGRET CM_Get_DevNode_Registry_Property(DEVINST node, ULONG property, CString* value, ULONG flags);
// Ejects the device: here it is reset and attaches again.
CONFIGRET CM_Request_Device_Eject(DEVINST node, int* vetoType, CString* vetoName, ULONG flags);

}  // namespace usb
