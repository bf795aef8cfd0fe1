#pragma once
// The open instruments of a card object with the hardware resources they reserve.
#include "hardware/vieventsink.h"

#include <functional>

class InstrumentSet
{
public:
    void Add(CVIEventSink* sink);
    void ReserveResources(const ResourceMasks& masks);
    // Gives back resources reserved for an instrument that was not registered after all.
    void ReleaseResources(const ResourceMasks& masks);
    // False with the refusal text when the masks collide with an open instrument (naming it)
    // or with resources reserved meanwhile.
    bool CanOpen(const ResourceMasks& masks, CString* refusal) const;
    CVIEventSink* FindById(UINT id) const;
    bool AnyVisible() const;
    void ShowAll(bool show);
    void ToggleInstrument(INT_PTR index);
    // One item per instrument, titled and checked when visible, with running command ids
    // from nextId; returns the id after the last.
    using MenuAppender = std::function<void(UINT id, const CString& text, bool checked)>;
    UINT AppendMenuItems(const MenuAppender& append, UINT nextId) const;
    void RemoveAt(INT_PTR index);
    // Removes one sink and gives back its resources; returns where it was, -1 when absent.
    INT_PTR Remove(CVIEventSink* sink);
    void Reset();
    // Empties the set and returns what it held, so the caller can close them.
    std::vector<CVIEventSink*> TakeAll();
    void StoreAll(CArchive& ar);
    // One step for every instrument; instruments being closed get their last call and leave.
    // Stops early when stop is set. Returns how many left.
    int PollAll(int code, CStreamIO* stream, CCriticalSection* commLock, const std::atomic<bool>* stop);

    ResourceMasks GetReserved() const;
    CVIEventArray& GetArray() { return m_array; }
    const CVIEventArray& GetArray() const { return m_array; }

private:
    void ReleaseMasks(const ResourceMasks& masks);

    ResourceMasks m_reserved{};
    mutable CCriticalSection m_lock;
    CVIEventArray m_array;
};
