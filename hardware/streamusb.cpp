/*
 * Carries bytes over a USB driver, through two pipe handles or one handle used both ways, and
 * ejects devices by their listed name. Open picks a present driver interface whose path holds the
 * product id and counts the opening; Close gives the handles back when the count reaches zero.
 * Reads are served from a packet buffer, refilled when it runs empty. Writes go straight to the
 * driver outside a block and are gathered into packets inside one, until EndBlock sends the
 * remainder. The state of m_read alone decides whether the stream counts as open.
 */
#include "hardware/streamusb.h"

#include "hardware/linkprompts.h"
#include "platform/win32/kernel.h"
#include "resources/praxium/ids/hardware.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace usb;

namespace {

const GUID kPipeInterface{0x00a0a395, 0xce37, 0x4640, {0x86, 0x3c, 0x5f, 0x8d, 0xdd, 0x9d, 0x42, 0x8c}};
const GUID kSingleHandleInterface{0x446c6f71, 0xe8fc, 0x4614, {0x9a, 0x7a, 0x77, 0x2d, 0x30, 0x2d, 0xa2, 0xb7}};

bool Valid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }

}  // namespace

CStreamUSB::CStreamUSB() = default;

// The count is set to 1 so that one Close releases the handles however many openings are
// outstanding.
CStreamUSB::~CStreamUSB()
{
    if (IsOpen()) {
        m_nOpenCount = 1;
        CStreamUSB::Close();
    }
}

GUID CStreamUSB::GetInterfaceGuid() { return m_singleHandle ? kSingleHandleInterface : kPipeInterface; }

int CStreamUSB::OnConnectFailed(bool offerSimulation, bool offerExit)
{
    CUsbInitFailedChoice choice(offerSimulation, offerExit, GetDeviceDescription());
    return AskUsbInitFailed(choice);
}

std::vector<CString> CStreamUSB::MatchingPaths()
{
    std::vector<CString> paths;
    const GUID cls = GetInterfaceGuid();
    HDEVINFO list = SetupDiGetClassDevs(&cls, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (list == INVALID_HDEVINFO) return paths;
    CString pid;
    // Four lower-case hex digits: a product id of 0x930C is searched for as "pid_930c".
    pid.Format(u"pid_%04x", static_cast<unsigned>(GetProductId()));
    SP_DEVICE_INTERFACE_DATA data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(list, nullptr, &cls, i, &data); ++i) {
        CString path;
        if (SetupDiGetDeviceInterfaceDetail(list, &data, &path) && path.Find(pid) >= 0) paths.push_back(path);
    }
    SetupDiDestroyDeviceInfoList(list);
    return paths;
}

bool CStreamUSB::OpenPipes()
{
    for (const CString& path : MatchingPaths()) {
        // a device another program holds cannot be opened exclusively
        HANDLE probe = CreateFile(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (!Valid(probe)) continue;
        // The probe asked for exclusive use (share mode 0), so it is given up before the pipes of
        // the same device are opened.
        CloseHandle(probe);
        HANDLE r = CreateFile(path + u"\\" + GetPipeName(true), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (!Valid(r)) continue;
        HANDLE w = CreateFile(path + u"\\" + GetPipeName(false), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (!Valid(w)) {
            CloseHandle(r);
            continue;
        }
        // m_read is stored last: IsOpen tests only that member, so the stream counts as open once
        // both handles are in place.
        m_write = w;
        m_read = r;
        return true;
    }
    return false;
}

// Tries only the first matching path. The same handle goes into both members, and Close compares
// them so as not to close it twice.
bool CStreamUSB::OpenSingleHandle()
{
    const auto paths = MatchingPaths();
    if (paths.empty()) return false;
    HANDLE h = CreateFile(paths.front(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!Valid(h)) return false;
    m_write = h;
    m_read = h;
    return true;
}

bool CStreamUSB::Open()
{
    if (IsOpen()) {
        IncOpenCount();
        return true;
    }
    LinkWaitCursor wait;
    if (!(m_singleHandle ? OpenSingleHandle() : OpenPipes())) return false;
    // Bytes left from an earlier connection must not be served or sent on the new one.
    m_pos = m_fill = 0;
    m_writeCount = 0;
    // the driver needs a moment after opening before the unit answers
    if (!m_singleHandle && m_settleDelay) win32::Sleep(m_settleDelay);
    IncOpenCount();
    return true;
}

void CStreamUSB::Close()
{
    if (!IsOpen() || DecOpenCount() != 0) return;
    // The exchange makes IsOpen false before any handle is closed.
    HANDLE r = m_read.exchange(INVALID_HANDLE_VALUE);
    if (r != m_write) CloseHandle(r);
    CloseHandle(m_write);
    m_write = INVALID_HANDLE_VALUE;
}

bool CStreamUSB::IsOpen() { return Valid(m_read.load()); }

void CStreamUSB::Read(void* buffer, UINT n)
{
    auto* out = static_cast<BYTE*>(buffer);
    // Reading from a closed stream does not throw; the caller gets zeros.
    if (!IsOpen()) {
        if (out && n) std::memset(out, 0, n);
        return;
    }
    int empties = 0;
    while (n > 0) {
        // A whole packet is requested however little the caller wants. If 64 bytes arrive for a
        // read of 10, m_pos is 10 and 54 stay for later; a following read of 60 takes those 54 and
        // then fetches another packet for the last 6.
        if (m_pos == m_fill) {
            m_pos = m_fill = 0;
            DWORD got = 0;
            if (!ReadFile(m_read.load(), m_readBuffer, kPacketSize, &got, nullptr)) ThrowStreamError(IDS_USB_READ_ERROR);
            if (got == 0) {
                // the device normally blocks until data arrive; nothing at all is a dead unit
                if (++empties >= kMaxEmptyReads) ThrowStreamError(IDS_USB_READ_ERROR);
                continue;
            }
            m_fill = std::min<UINT>(got, kPacketSize);
        }
        const UINT take = std::min(n, m_fill - m_pos);
        std::memcpy(out, m_readBuffer + m_pos, take);
        m_pos += take;
        out += take;
        n -= take;
    }
}

void CStreamUSB::WriteRaw(const BYTE* data, UINT n)
{
    DWORD written = 0;
    // A short write counts as a failure too, since the remainder is not sent again.
    if (!WriteFile(m_write, data, n, &written, nullptr) || written != n) ThrowStreamError(IDS_USB_WRITE_ERROR);
}

void CStreamUSB::Write(const void* buffer, UINT n)
{
    if (!IsOpen()) return;
    const auto* p = static_cast<const BYTE*>(buffer);
    if (!m_inBlock) {
        // 600 bytes go out as 256, 256 and 88.
        while (n > 0) {
            const UINT piece = std::min(n, kMaxWrite);
            WriteRaw(p, piece);
            p += piece;
            n -= piece;
        }
        return;
    }
    for (UINT i = 0; i < n; ++i) {
        // A full packet leaves only when one more byte comes. After 130 bytes in a block two
        // packets are sent and 2 bytes wait; after exactly 64, all of them wait for EndBlock.
        if (m_writeCount == kPacketSize) {
            m_writeCount = 0;
            WriteRaw(m_writeBuffer, kPacketSize);
        }
        m_writeBuffer[m_writeCount++] = p[i];
    }
}

void CStreamUSB::EndBlock()
{
    m_inBlock = false;
    if (m_writeCount == 0) return;
    const UINT n = m_writeCount;
    // Cleared before the write, so that a throwing WriteRaw does not leave old bytes to be sent
    // with the next block. If the link has closed meanwhile, the gathered bytes are dropped.
    m_writeCount = 0;
    if (IsOpen()) WriteRaw(m_writeBuffer, n);
}

// Forgets only the bytes already buffered here; the driver is not asked to discard anything, and
// gathered writes stay.
void CStreamUSB::Purge() { m_pos = m_fill = 0; }

bool CStreamUSB::ResetDevice()
{
    LinkWaitCursor wait;
    Close();
    EjectDeviceByName(GetDeviceDescription());
    if (m_resetWait) win32::Sleep(m_resetWait);
    return true;
}

bool CVerUsb::ResetDevice()
{
    // The base class has already waited m_resetWait, so with the defaults the whole reset waits
    // 5000 + 10000 ms.
    CStreamUSB::ResetDevice();
    if (m_interfaceWait) win32::Sleep(m_interfaceWait);
    return true;
}

namespace {

bool NameMatches(const CString& name, const CString& wanted)
{
    // Only the part before the star is compared and anything after it is ignored: "Ver*" matches
    // "verdanta", and "*" alone matches every name, even an empty one.
    const int star = wanted.Find(u'*');
    if (star < 0) return name.CompareNoCase(wanted) == 0;
    return name.GetLength() >= star && name.Left(star).CompareNoCase(wanted.Left(star)) == 0;
}

CString NodeName(DEVINST node)
{
    CString name;
    if (CM_Get_DevNode_Registry_Property(node, CM_DRP_FRIENDLYNAME, &name, 0) == CR_SUCCESS && !name.IsEmpty())
        return name;
    name.Empty();
    CM_Get_DevNode_Registry_Property(node, CM_DRP_DEVICEDESC, &name, 0);
    return name;
}

// The node or its nearest ancestor that can be removed; 0 when none.
DEVINST RemovableNode(DEVINST node)
{
    // Climbs at most 64 levels, so the search ends even if the parent chain does not.
    for (int depth = 0; node && depth < 64; ++depth) {
        ULONG status = 0, problem = 0;
        if (CM_Get_DevNode_Status(&status, &problem, node, 0) == CR_SUCCESS && (status & DN_REMOVABLE)) return node;
        DEVINST parent = 0;
        if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) return 0;
        node = parent;
    }
    return 0;
}

}  // namespace

CONFIGRET EjectDeviceByName(const CString& name)
{
    DEVINST root = 0;
    if (CM_Locate_DevNode(&root, nullptr, 0) != CR_SUCCESS) return CR_FAILURE;
    bool matched = false;
    // depth first: a node, then its children, then its siblings
    std::vector<DEVINST> pending{root};
    while (!pending.empty()) {
        const DEVINST node = pending.back();
        pending.pop_back();
        DEVINST next = 0;
        // Siblings and children are looked up before the ejection, because the node may be gone
        // afterwards. The child is pushed last and so is visited first.
        if (node != root && CM_Get_Sibling(&next, node, 0) == CR_SUCCESS) pending.push_back(next);
        if (CM_Get_Child(&next, node, 0) == CR_SUCCESS) pending.push_back(next);

        if (!NameMatches(NodeName(node), name)) continue;
        matched = true;
        const DEVINST target = RemovableNode(node);
        // A failure ends the walk at once; devices ejected earlier stay ejected.
        if (!target) return CR_FAILURE;
        ULONG status = 0, problem = 0;
        if (CM_Get_DevNode_Status(&status, &problem, target, 0) != CR_SUCCESS || problem != 0 ||
            (status & DN_HAS_PROBLEM))
            return CR_FAILURE;
        int vetoType = 0;
        CString vetoName;
        const CONFIGRET r = CM_Request_Device_Eject(target, &vetoType, &vetoName, 0);
        if (r != CR_SUCCESS) return r;
    }
    return matched ? CR_SUCCESS : CR_NO_SUCH_DEVNODE;
}
