#pragma once
// The interface through which a card object drives an open instrument, and the array of open
// instruments. The instrument window implements the sink; the card object never owns it.
#include "hardware/streamio.h"
#include "platform/win32/kernel.h"

#include <array>
#include <atomic>
#include <vector>

class CArchive;

// The hardware resources an instrument occupies, one bit each, in ten words.
using ResourceMasks = std::array<DWORD, 10>;

class CVIEventSink
{
public:
    enum State : int { Created = 0, Active = 1, Closing = 3, Closed = 4 };
    // Event codes of OnEvent.
    static constexpr int kStepEvent = 10;
    static constexpr int kCloseEvent = 11;
    static constexpr UINT kCloseMessage = 0x0010;  // the window's close message

    virtual ~CVIEventSink() = default;

    virtual void SetId(UINT id) { m_id = id; }
    virtual CString GetTitle() = 0;
    virtual void Show(bool show) = 0;
    virtual void ToggleVisible() = 0;
    virtual bool IsVisible() = 0;
    // A measurement step (code 10 or the card's own code) or the last call before the
    // instrument leaves the list (11); runs on the worker. True: new values to show.
    virtual bool OnEvent(int code, CStreamIO* stream) = 0;
    // Nothing is sent while closing or without a window.
    virtual LRESULT SendEvent(UINT message, WPARAM wParam, LPARAM lParam, bool synchronous);
    virtual void SerializeWindow(CArchive& ar) = 0;
    // The window is going away: forget it; closing unless already closed.
    virtual void Detach();

    int GetState() const { return m_state.load(); }
    void SetState(int state) { m_state.store(state); }
    UINT GetId() const { return m_id.load(); }
    void* GetWindow() const { return m_window.load(); }
    void SetWindow(void* window) { m_window.store(window); }
    // Written before the sink is registered, read by the card object afterwards.
    const ResourceMasks& GetMasks() const { return m_masks; }
    void SetMasks(const ResourceMasks& masks) { m_masks = masks; }

protected:
    // Hands a message to the window: synchronous waits for the answer, otherwise the window
    // side bounds the wait (500 ms). Called only while a window is attached.
    virtual LRESULT DeliverMessage(UINT message, WPARAM wParam, LPARAM lParam, bool synchronous) { return 0; }

private:
    std::atomic<int> m_state{Created};
    std::atomic<UINT> m_id{0};
    std::atomic<void*> m_window{nullptr};
    ResourceMasks m_masks{};
};

// The registered update message sent to an instrument window with new values; the program
// registers it once at start.
UINT GetViUpdateMessage();
void SetViUpdateMessage(UINT message);

// The open instruments in registration order. Every access, reading one element included, is
// made under the array's own lock.
class CVIEventArray
{
public:
    void Add(CVIEventSink* sink);
    INT_PTR GetCount() const;
    // None when the index is past the end (the array may shrink meanwhile).
    CVIEventSink* GetAt(INT_PTR index) const;
    INT_PTR IndexOf(const CVIEventSink* sink) const;
    // Removes the sink; returns where it was, -1 when it was not there.
    INT_PTR Remove(const CVIEventSink* sink);
    void RemoveAt(INT_PTR index);
    void RemoveAll();
    std::vector<CVIEventSink*> Snapshot() const;

private:
    mutable CCriticalSection m_lock;
    std::vector<CVIEventSink*> m_sinks;
};
