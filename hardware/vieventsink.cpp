/*
 * Carries messages from the card object to instrument windows and keeps the list of open
 * instruments. SendEvent delivers only while a window is attached and the sink is not closing;
 * Detach ends delivery. The list stores plain pointers under its own lock and never deletes a
 * sink.
 */
#include "hardware/vieventsink.h"

#include <algorithm>

namespace {
std::atomic<UINT> g_updateMessage{0xC100};
}

UINT GetViUpdateMessage() { return g_updateMessage.load(); }
void SetViUpdateMessage(UINT message) { g_updateMessage.store(message); }

LRESULT CVIEventSink::SendEvent(UINT message, WPARAM wParam, LPARAM lParam, bool synchronous)
{
    if (GetState() == Closing || !GetWindow()) return 0;
    return DeliverMessage(message, wParam, lParam, synchronous);
}

void CVIEventSink::Detach()
{
    // The window goes first, so later SendEvent calls return 0 whatever the state is.
    m_window.store(nullptr);
    int expected = m_state.load();
    // A failed exchange reloads the state and the loop tests it again, so a sink that becomes
    // Closed meanwhile is not set back to Closing.
    while (expected != Closed && !m_state.compare_exchange_weak(expected, Closing)) {
    }
}

void CVIEventArray::Add(CVIEventSink* sink)
{
    CSingleLock l(&m_lock, true);
    m_sinks.push_back(sink);
}

INT_PTR CVIEventArray::GetCount() const
{
    CSingleLock l(&m_lock, true);
    return static_cast<INT_PTR>(m_sinks.size());
}

CVIEventSink* CVIEventArray::GetAt(INT_PTR index) const
{
    CSingleLock l(&m_lock, true);
    if (index < 0 || index >= static_cast<INT_PTR>(m_sinks.size())) return nullptr;
    return m_sinks[static_cast<size_t>(index)];
}

INT_PTR CVIEventArray::IndexOf(const CVIEventSink* sink) const
{
    CSingleLock l(&m_lock, true);
    auto it = std::find(m_sinks.begin(), m_sinks.end(), sink);
    return it == m_sinks.end() ? -1 : static_cast<INT_PTR>(it - m_sinks.begin());
}

INT_PTR CVIEventArray::Remove(const CVIEventSink* sink)
{
    CSingleLock l(&m_lock, true);
    auto it = std::find(m_sinks.begin(), m_sinks.end(), sink);
    if (it == m_sinks.end()) return -1;
    INT_PTR at = static_cast<INT_PTR>(it - m_sinks.begin());
    m_sinks.erase(it);
    return at;
}

void CVIEventArray::RemoveAt(INT_PTR index)
{
    CSingleLock l(&m_lock, true);
    if (index < 0 || index >= static_cast<INT_PTR>(m_sinks.size())) return;
    m_sinks.erase(m_sinks.begin() + index);
}

void CVIEventArray::RemoveAll()
{
    CSingleLock l(&m_lock, true);
    m_sinks.clear();
}

std::vector<CVIEventSink*> CVIEventArray::Snapshot() const
{
    CSingleLock l(&m_lock, true);
    // Returns a copy, so a caller can walk it without the lock while sinks are added or removed.
    return m_sinks;
}
