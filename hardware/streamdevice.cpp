/*
 * Holds one stream handle and the identification text, both guarded by a single mutex. Calls on
 * the stream itself are made after the lock is released, on a copied handle that keeps the stream
 * alive even if another thread drops it meanwhile.
 */
#include "hardware/streamdevice.h"

CStreamDevice::CStreamDevice() : m_null(std::make_shared<CStreamNUL>()) {}

CStreamDevice::~CStreamDevice() = default;

// The lock must end before Identify and IsConnected run, because IsConnected takes the same
// non-recursive mutex. A stream that is not open stays attached although the result is false.
bool CStreamDevice::AttachStream(StreamHandle stream)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_stream = std::move(stream);
    }
    return IsConnected() ? Identify() : false;
}

StreamHandle CStreamDevice::DetachStream()
{
    std::lock_guard<std::mutex> g(m_mutex);
    // Moving out empties the member, so GetStream falls back to the null stream from here on.
    return std::move(m_stream);
}

void CStreamDevice::DropStream()
{
    StreamHandle old;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        old = std::move(m_stream);
    }
    // released outside the lock: a stream's destructor closes its link
}

bool CStreamDevice::HasStream() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return static_cast<bool>(m_stream);
}

bool CStreamDevice::IsConnected() const
{
    StreamHandle s;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        s = m_stream;
    }
    return s && s->IsOpen();
}

StreamHandle CStreamDevice::GetStream() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_stream ? m_stream : m_null;
}

void CStreamDevice::DrainInput()
{
    StreamHandle s;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        s = m_stream;
    }
    if (s) s->DrainInput();
}

CString CStreamDevice::GetIdentification() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_ident;
}

void CStreamDevice::SetIdentification(const CString& text)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_ident = text;
}
