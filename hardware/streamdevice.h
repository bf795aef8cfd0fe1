#pragma once
// The owner of one stream and of the identification string the hardware answered.
#include "hardware/streamio.h"
#include "platform/mfc/ui/msgmap.h"

#include <mutex>

// A command target, so that the card's menu and toolbar commands reach it.
class CStreamDevice : public CCmdTarget
{
public:
    CStreamDevice();
    ~CStreamDevice() override;
    CStreamDevice(const CStreamDevice&) = delete;
    CStreamDevice& operator=(const CStreamDevice&) = delete;

    // Identifies the hardware on the attached stream.
    virtual bool Identify() = 0;

    // Takes ownership; identifies the hardware when the stream is open.
    bool AttachStream(StreamHandle stream);
    // Gives up ownership and returns the stream (none when none was attached).
    StreamHandle DetachStream();
    bool IsConnected() const;
    bool HasStream() const;
    void DrainInput();

    // The stream in use, or this object's null stream when none is attached; never null.
    // Holders keep a stream alive that the card drops meanwhile; they talk to it only under
    // the card's communication lock.
    StreamHandle GetStream() const;

    CString GetIdentification() const;
    void SetIdentification(const CString& text);

protected:
    // Drops the stream (deleted when the last holder lets go).
    void DropStream();

private:
    mutable std::mutex m_mutex;
    StreamHandle m_stream;
    const StreamHandle m_null;
    CString m_ident;
};
