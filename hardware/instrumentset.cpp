/*
 * Keeps a card's open instruments together with the union of the resource bits they occupy. An
 * opener asks CanOpen, then Add or ReserveResources sets the bits, and leaving through Remove or
 * RemoveAt clears them. PollAll steps the instruments and takes out those that are closing, while
 * other threads may change the list. One lock therefore covers changes to the masks and the list
 * together, and most loops run over a snapshot.
 */
#include "hardware/instrumentset.h"

#include "resources/praxium/ids/hardware.h"

namespace {
constexpr UINT kResourceUnavailable = 61474;

bool Overlaps(const ResourceMasks& a, const ResourceMasks& b)
{
    // One shared bit in the same element is a clash: 0x06 collides with 0x04 but not with 0x08.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] & b[i]) return true;
    return false;
}
}  // namespace

void InstrumentSet::Add(CVIEventSink* sink)
{
    CSingleLock l(&m_lock, true);
    const ResourceMasks& m = sink->GetMasks();
    for (size_t i = 0; i < m.size(); ++i) m_reserved[i] |= m[i];
    m_array.Add(sink);
}

void InstrumentSet::ReserveResources(const ResourceMasks& masks)
{
    CSingleLock l(&m_lock, true);
    for (size_t i = 0; i < masks.size(); ++i) m_reserved[i] |= masks[i];
}

void InstrumentSet::ReleaseResources(const ResourceMasks& masks)
{
    CSingleLock l(&m_lock, true);
    ReleaseMasks(masks);
}

bool InstrumentSet::CanOpen(const ResourceMasks& masks, CString* refusal) const
{
    CSingleLock l(&m_lock, true);
    // Instruments in the list are tried first because only they can supply a title for the refusal
    // text.
    for (CVIEventSink* sink : m_array.Snapshot()) {
        if (!Overlaps(sink->GetMasks(), masks)) continue;
        if (refusal) {
            CString fmt;
            if (!fmt.LoadString(IDS_VI_CANNOT_COMBINE))
                fmt = u"This virtual instrument cannot be used in conjunction with\n\n%1.\n\nFirst close the other VI, then try again.";
            fmt.Replace(u"%1", sink->GetTitle().GetString());
            *refusal = fmt;
        }
        return false;
    }
    // Catches bits held through ReserveResources for an instrument that is not in the list yet.
    if (Overlaps(m_reserved, masks)) {
        if (refusal && !refusal->LoadString(kResourceUnavailable)) *refusal = u"A required resource was unavailable.";
        return false;
    }
    return true;
}

CVIEventSink* InstrumentSet::FindById(UINT id) const
{
    for (CVIEventSink* sink : m_array.Snapshot())
        if (sink->GetId() == id) return sink;
    return nullptr;
}

bool InstrumentSet::AnyVisible() const
{
    for (CVIEventSink* sink : m_array.Snapshot())
        if (sink->IsVisible()) return true;
    return false;
}

void InstrumentSet::ShowAll(bool show)
{
    CSingleLock l(&m_lock, true);
    for (CVIEventSink* sink : m_array.Snapshot()) sink->Show(show);
}

void InstrumentSet::ToggleInstrument(INT_PTR index)
{
    if (CVIEventSink* sink = m_array.GetAt(index)) sink->ToggleVisible();
}

UINT InstrumentSet::AppendMenuItems(const MenuAppender& append, UINT nextId) const
{
    // With three instruments and nextId 500, the items get 500 to 502 and 503 is returned.
    for (CVIEventSink* sink : m_array.Snapshot()) append(nextId++, sink->GetTitle(), sink->IsVisible());
    return nextId;
}

void InstrumentSet::ReleaseMasks(const ResourceMasks& masks)
{
    // Bits are not counted, so clearing one frees it whoever set it; this relies on holders having
    // disjoint masks. For example, 0x07 less 0x02 leaves 0x05.
    for (size_t i = 0; i < masks.size(); ++i) m_reserved[i] &= ~masks[i];
}

void InstrumentSet::RemoveAt(INT_PTR index)
{
    CSingleLock l(&m_lock, true);
    CVIEventSink* sink = m_array.GetAt(index);
    if (!sink) return;
    ReleaseMasks(sink->GetMasks());
    m_array.RemoveAt(index);
}

INT_PTR InstrumentSet::Remove(CVIEventSink* sink)
{
    CSingleLock l(&m_lock, true);
    INT_PTR at = m_array.Remove(sink);
    // Only a sink that was really in the list gives its bits back, so removing it twice cannot
    // free bits a newer instrument has reserved since.
    if (at >= 0) ReleaseMasks(sink->GetMasks());
    return at;
}

void InstrumentSet::Reset()
{
    CSingleLock l(&m_lock, true);
    m_reserved.fill(0);
    m_array.RemoveAll();
}

std::vector<CVIEventSink*> InstrumentSet::TakeAll()
{
    // Copying and clearing under one lock means an instrument added by another thread is either in
    // the result or stays in the set, never lost between the two.
    CSingleLock l(&m_lock, true);
    std::vector<CVIEventSink*> all = m_array.Snapshot();
    m_reserved.fill(0);
    m_array.RemoveAll();
    return all;
}

void InstrumentSet::StoreAll(CArchive& ar)
{
    CSingleLock l(&m_lock, true);
    for (CVIEventSink* sink : m_array.Snapshot()) sink->SerializeWindow(ar);
}

int InstrumentSet::PollAll(int code, CStreamIO* stream, CCriticalSection* commLock, const std::atomic<bool>* stop)
{
    int removed = 0;
    INT_PTR i = 0;
    // The count is read afresh at every step: instruments leave during the pass and new ones
    // may be registered meanwhile.
    while (!(stop && stop->load())) {
        // A null entry marks the end of the list and ends the pass.
        CVIEventSink* sink = m_array.GetAt(i);
        if (!sink) break;
        const int state = sink->GetState();
        if (state == CVIEventSink::Closing) {
            {
                CSingleLock l(commLock, true);
                sink->OnEvent(CVIEventSink::kCloseEvent, stream);
            }
            // give back its resources before it is marked closed: from then on the window may
            // be destroyed at any moment
            INT_PTR at = Remove(sink);
            sink->SetState(CVIEventSink::Closed);
            // With A, B, C and B closing at index 1, C slides to 1 and is handled next. A negative
            // index means another thread had already taken the sink out, so it is not counted as
            // removed here.
            if (at >= 0) {
                ++removed;
                i = at;  // the next instrument moved into its place
            } else {
                ++i;
            }
            continue;
        }
        if (state == CVIEventSink::Active) {
            bool changed;
            {
                CSingleLock l(commLock, true);
                changed = sink->OnEvent(code, stream);
            }
            // Sent after the communication lock is released, so a window that needs the lock while
            // handling the update does not block against this thread.
            if (changed) sink->SendEvent(GetViUpdateMessage(), static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(stream), false);
        }
        ++i;
    }
    return removed;
}

ResourceMasks InstrumentSet::GetReserved() const
{
    CSingleLock l(&m_lock, true);
    return m_reserved;
}
