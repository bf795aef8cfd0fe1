#pragma once
// The byte stream to the interface unit, the null stream that stands in without hardware, and
// the exception every stream operation raises on failure.
//
// The order of the virtual operations of CStreamIO is part of the interface with the firmware
// updater, which is lent the open stream and calls Read, Write and Purge through it: keep it.
#include "platform/mfc/cstring.h"
#include "platform/mfc/exceptions.h"

#include <memory>

// A failure of the link; the code is the id of the string resource that describes it.
class CStreamException : public CException
{
public:
    explicit CStreamException(UINT code = 0) : m_nCode(code) {}

    // Code 0 stands for the generic link failure text and is replaced by it on first use.
    BOOL GetErrorMessage(CString& message, UINT* helpContext = nullptr) const override;
    UINT GetCode() const { return m_nCode == 0 ? kUnknownCode : m_nCode; }

    static constexpr UINT kUnknownCode = 1505;

private:
    mutable UINT m_nCode;
};

[[noreturn]] void ThrowStreamError(UINT code);

class CStreamIO
{
public:
    virtual ~CStreamIO() = default;

    // Asked by the connect loop when opening or identifying failed: 2 give up, 6 go on without
    // hardware, anything else (normally 4) try again.
    virtual int OnConnectFailed(bool offerSimulation, bool offerExit);
    // Opens the link; an open stream only counts the nesting.
    virtual bool Open() = 0;
    // Releases the link when the last open has been closed (see DecOpenCount).
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    // Reads exactly n bytes or throws CStreamException.
    virtual void Read(void* buffer, UINT n) = 0;
    // Writes n bytes (collected while a block is open) or throws CStreamException.
    virtual void Write(const void* buffer, UINT n) = 0;
    // Discards all received input not yet read.
    virtual void Purge() = 0;
    virtual int GetAvailable() = 0;
    // Between BeginBlock and EndBlock writes are collected and sent as one transfer.
    virtual void BeginBlock() = 0;
    virtual void EndBlock() = 0;
    // Closes the link and restarts the device.
    virtual bool ResetDevice() = 0;

    // Wire helpers. On a stream that is not open the acknowledgement and string reads do
    // nothing, so every command runs without hardware.
    // A string longer than 1024 characters is refused: the input is purged and
    // CStreamException 20011 thrown.
    void ReadAckByte();
    WORD ReadBE16();
    DWORD ReadBE32();
    void WriteBE32(DWORD value);
    CString ReadCString();
    void DrainInput();

    int GetOpenCount() const { return m_nOpenCount; }

protected:
    // Returns the new count; never goes below 0.
    int DecOpenCount();
    int IncOpenCount() { return ++m_nOpenCount; }

    int m_nOpenCount = 0;
};

// The card object owns its stream; devices and the worker hold it through this handle, so a
// stream dropped on disconnect stays valid for a command that is still running on it.
using StreamHandle = std::shared_ptr<CStreamIO>;

// Stands in when no hardware answers: opens, but reports itself as not open; reads give zeros,
// writes are dropped.
class CStreamNUL : public CStreamIO
{
public:
    bool Open() override { return true; }
    void Close() override {}
    bool IsOpen() override { return false; }
    void Read(void* buffer, UINT n) override;
    void Write(const void*, UINT) override {}
    void Purge() override {}
    int GetAvailable() override { return 0; }
    void BeginBlock() override {}
    void EndBlock() override {}
    bool ResetDevice() override { return true; }
};
