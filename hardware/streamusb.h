#pragma once
// The link over the interface unit's USB driver: two pipes (or one handle), reads served from a
// 64-byte packet buffer, the writes of a block collected into 64-byte packets.
#include "hardware/streamio.h"
#include "platform/usb/usb.h"

#include <atomic>

class CStreamUSB : public CStreamIO
{
public:
    static constexpr UINT kPacketSize = 64;
    static constexpr UINT kMaxWrite = 256;  // one device write outside a block
    // A read that keeps returning nothing is a failed read after this many tries (each waits the
    // pipe time-out of the platform).
    static constexpr int kMaxEmptyReads = 5;

    CStreamUSB();
    ~CStreamUSB() override;

    int OnConnectFailed(bool offerSimulation, bool offerExit) override;
    bool Open() override;
    void Close() override;
    bool IsOpen() override;
    void Read(void* buffer, UINT n) override;
    void Write(const void* buffer, UINT n) override;
    void Purge() override;
    int GetAvailable() override { return static_cast<int>(m_fill - m_pos); }
    void BeginBlock() override { m_inBlock = true; }
    void EndBlock() override;
    bool ResetDevice() override;

    virtual CString GetPipeName(bool reading) { return reading ? u"PIPE02" : u"PIPE03"; }
    virtual GUID GetInterfaceGuid();
    virtual CString GetDeviceDescription() = 0;
    virtual WORD GetProductId() = 0;

    void SetSingleHandleMode(bool on) { m_singleHandle = on; }
    bool IsSingleHandleMode() const { return m_singleHandle; }
    void SetSettleDelay(WORD ms) { m_settleDelay = ms; }
    // How long ResetDevice waits for the device to come back.
    void SetResetWait(DWORD ms) { m_resetWait = ms; }

protected:
    bool OpenPipes();
    bool OpenSingleHandle();
    // One device write of the bytes.
    void WriteRaw(const BYTE* data, UINT n);

    DWORD m_resetWait = 5000;

private:
    // Paths of the present interfaces of the class whose path names the product id.
    std::vector<CString> MatchingPaths();

    bool m_singleHandle = false;
    std::atomic<usb::HANDLE> m_read{usb::INVALID_HANDLE_VALUE};
    usb::HANDLE m_write = usb::INVALID_HANDLE_VALUE;
    BYTE m_readBuffer[kPacketSize] = {};
    UINT m_pos = 0;
    UINT m_fill = 0;
    bool m_inBlock = false;
    BYTE m_writeBuffer[kPacketSize] = {};
    UINT m_writeCount = 0;
    WORD m_settleDelay = 1000;
};

// The interface unit's USB stream.
class CVerUsb : public CStreamUSB
{
public:
    static constexpr WORD kProductId = 0x930C;

    CString GetDeviceDescription() override { return u"VARONEX Verdanta Interface"; }
    WORD GetProductId() override { return kProductId; }
    bool ResetDevice() override;

    void SetInterfaceWait(DWORD ms) { m_interfaceWait = ms; }

private:
    DWORD m_interfaceWait = 10000;
};

// Ejects the devices listed under the name (case ignored; a "*" in the name matches the rest).
// Returns CR_SUCCESS when at least one was ejected, CR_NO_SUCH_DEVNODE when none matched, else
// the failure that ended the walk.
usb::CONFIGRET EjectDeviceByName(const CString& name);
