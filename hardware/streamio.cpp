#include "hardware/streamio.h"

#include "platform/win32/kernel.h"
#include "resources/praxium/ids/hardware.h"

#include <cstring>

namespace {
constexpr BYTE kAck = 0x21;  // '!'
// Strings from the unit are identifications and version texts of a few dozen characters; a far
// end that never sends the terminator must not keep the reader going for ever.
constexpr int kMaxReplyString = 1024;
}  // namespace

BOOL CStreamException::GetErrorMessage(CString& message, UINT* helpContext) const
{
    if (m_nCode == 0) m_nCode = kUnknownCode;
    if (helpContext) *helpContext = m_nCode;
    win32::Beep();
    CString text;
    text.LoadString(m_nCode);
    // The generic text is ours, so it is there even when the string table lacks it.
    if (text.IsEmpty() && m_nCode == kUnknownCode) text = u"The connection to the interface failed.";
    message = text;
    return text.IsEmpty() ? FALSE : TRUE;
}

void ThrowStreamError(UINT code) { throw CStreamException(code); }

int CStreamIO::OnConnectFailed(bool, bool) { return 6; }

int CStreamIO::DecOpenCount()
{
    if (m_nOpenCount > 0) --m_nOpenCount;
    return m_nOpenCount;
}

void CStreamIO::ReadAckByte()
{
    if (!IsOpen()) return;
    BYTE b = 0;
    Read(&b, 1);
    if (b == kAck) return;
    Purge();
    ThrowStreamError(IDS_COMMAND_NOT_ACCEPTED);
}

WORD CStreamIO::ReadBE16()
{
    BYTE b[2] = {};
    Read(b, 2);
    return static_cast<WORD>((b[0] << 8) | b[1]);
}

DWORD CStreamIO::ReadBE32()
{
    BYTE b[4] = {};
    Read(b, 4);
    return (static_cast<DWORD>(b[0]) << 24) | (static_cast<DWORD>(b[1]) << 16) | (static_cast<DWORD>(b[2]) << 8) | b[3];
}

void CStreamIO::WriteBE32(DWORD value)
{
    const BYTE b[4] = {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8),
                       static_cast<BYTE>(value)};
    Write(b, 4);
}

CString CStreamIO::ReadCString()
{
    CString result;
    if (!IsOpen()) return result;
    for (;;) {
        BYTE b = 0;
        Read(&b, 1);
        if (b == 0) break;
        if (result.GetLength() >= kMaxReplyString) {
            Purge();
            ThrowStreamError(IDS_TRANSFER_ERROR);
        }
        result.AppendChar(static_cast<char16_t>(b));
    }
    return result;
}

void CStreamIO::DrainInput()
{
    int n = GetAvailable();
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
        BYTE b;
        Read(&b, 1);
    }
    Purge();
}

void CStreamNUL::Read(void* buffer, UINT n)
{
    if (buffer && n) std::memset(buffer, 0, n);
}
