/*
 * Presents a COM stream as a framework file: calls are forwarded to the IStream and failing
 * results become a CFileException through Throw. The object holds one reference, added by the
 * constructor or taken over by Attach; Close and Abort release it, Detach gives it away. Without a
 * stream, Flush, Close and Abort do nothing, while reading, writing, seeking and the length calls
 * throw.
 */
#include "platform/mfc/olestreamfile.h"

#include "platform/mfc/exceptions.h"

IMPLEMENT_DYNAMIC(COleStreamFile, CFile)

COleStreamFile::COleStreamFile(IStream* stream) : m_stream(stream)
{
    if (m_stream) m_stream->AddRef();
}

COleStreamFile::~COleStreamFile() { Abort(); }

void COleStreamFile::Attach(IStream* stream)
{
    // Releases the stream held so far, whose reference would otherwise leak.
    Abort();
    m_stream = stream;
}

IStream* COleStreamFile::Detach()
{
    IStream* s = m_stream;
    m_stream = nullptr;
    return s;
}

void COleStreamFile::Throw(HRESULT hr) const
{
    // Results not listed below stay generic; the exception still carries hr itself.
    int cause = CFileException::genericException;
    switch (hr) {
    case STG_E_ACCESSDENIED: cause = CFileException::accessDenied; break;
    case STG_E_MEDIUMFULL: cause = CFileException::diskFull; break;
    case STG_E_SHAREVIOLATION: cause = CFileException::sharingViolation; break;
    case STG_E_INVALIDFUNCTION: cause = CFileException::badSeek; break;
    case STG_E_READFAULT:
    case STG_E_WRITEFAULT: cause = CFileException::hardIO; break;
    default: break;
    }
    throw CFileException(cause, hr, m_strFileName);
}

UINT COleStreamFile::Read(void* buffer, UINT count)
{
    if (!m_stream) Throw(STG_E_INVALIDHANDLE);
    ULONG got = 0;
    HRESULT hr = m_stream->Read(buffer, count, &got);
    if (FAILED(hr)) Throw(hr);
    // A short count is no error here; it is how the caller sees the end of the stream.
    return got;
}

void COleStreamFile::Write(const void* buffer, UINT count)
{
    if (!m_stream) Throw(STG_E_INVALIDHANDLE);
    ULONG put = 0;
    HRESULT hr = m_stream->Write(buffer, count, &put);
    if (FAILED(hr)) Throw(hr);
    // A stream may report success yet take fewer bytes. This method returns no count, so the
    // shortfall has to be thrown.
    if (put != count) Throw(STG_E_MEDIUMFULL);
}

ULONGLONG COleStreamFile::Seek(LONGLONG offset, UINT from)
{
    if (!m_stream) Throw(STG_E_INVALIDHANDLE);
    LARGE_INTEGER move;
    move.QuadPart = offset;
    ULARGE_INTEGER pos{};
    HRESULT hr = m_stream->Seek(move, from, &pos);
    if (FAILED(hr)) Throw(hr);
    return pos.QuadPart;
}

ULONGLONG COleStreamFile::GetLength() const
{
    if (!m_stream) Throw(STG_E_INVALIDHANDLE);
    STATSTG st;
    // Without this flag Stat allocates a name that the caller must free.
    HRESULT hr = m_stream->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr)) Throw(hr);
    return st.cbSize.QuadPart;
}

void COleStreamFile::SetLength(ULONGLONG newLength)
{
    if (!m_stream) Throw(STG_E_INVALIDHANDLE);
    ULARGE_INTEGER size;
    size.QuadPart = newLength;
    HRESULT hr = m_stream->SetSize(size);
    if (FAILED(hr)) Throw(hr);
}

ULONGLONG COleStreamFile::GetPosition() const
{
    if (!m_stream) Throw(STG_E_INVALIDHANDLE);
    LARGE_INTEGER move;
    move.QuadPart = 0;
    ULARGE_INTEGER pos{};
    // Moving by zero from the current place reports the position without changing it.
    HRESULT hr = m_stream->Seek(move, STREAM_SEEK_CUR, &pos);
    if (FAILED(hr)) Throw(hr);
    return pos.QuadPart;
}

void COleStreamFile::Flush()
{
    if (!m_stream) return;
    HRESULT hr = m_stream->Commit(STGC_DEFAULT);
    if (FAILED(hr)) Throw(hr);
}

void COleStreamFile::Close()
{
    if (m_stream) m_stream->Release();
    // Clearing the pointer lets the destructor run after Close without a second Release.
    m_stream = nullptr;
}

void COleStreamFile::Abort() { Close(); }
