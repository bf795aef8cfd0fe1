/*
 * Builds one message at a time in a single buffer and exchanges it with a card through the stream.
 * Each exchange runs Begin, then the appends, then Transact, which seals the frame and reads any
 * reply into that same buffer. Reply data must therefore be taken out before the next Begin.
 * Queries and block transfers are sequences of such exchanges.
 */
#include "hardware/cardbusframe.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr BYTE kStart = 0x02;
constexpr BYTE kCarry = 'R';
constexpr BYTE kAck = '!';
constexpr BYTE kCmdQueryBegin = 240;
constexpr BYTE kCmdQueryItem = 241;
constexpr BYTE kCmdQueryEnd = 242;
constexpr BYTE kCmdQueryRead = 243;
constexpr BYTE kCmdPing = 244;
constexpr BYTE kBroadcast = 255;
}  // namespace

void CardBusFrame::Init(CStreamIO* stream, BYTE busAddress)
{
    m_stream = stream;
    m_busAddress = busAddress;
    m_length = 0;
    m_checksum = 0;
    m_overflow = false;
}

void CardBusFrame::Begin()
{
    m_length = 0;
    m_checksum = 0;
    m_overflow = false;
    // The zero holds the length's place; it leaves the XOR unchanged, so Transact can fold the
    // real length in later.
    const BYTE head[3] = {kStart, 0, m_busAddress};
    AppendBytes(head, 3);
}

void CardBusFrame::AppendBytes(const void* bytes, UINT count)
{
    const auto* p = static_cast<const BYTE*>(bytes);
    for (UINT i = 0; i < count; ++i) {
        // keep room for the checksum; a frame that grows past it is refused by Transact
        if (m_length >= kBufferSize - 1) {
            m_overflow = true;
            return;
        }
        m_buffer[m_length++] = p[i];
        m_checksum ^= p[i];
    }
}

void CardBusFrame::AppendBE32(DWORD value)
{
    const BYTE b[4] = {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8),
                       static_cast<BYTE>(value)};
    AppendBytes(b, 4);
}

void CardBusFrame::AppendLE16(WORD value)
{
    const BYTE b[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    AppendBytes(b, 2);
}

bool CardBusFrame::Transact(UINT n)
{
    if (!m_stream || m_overflow || m_length < 3 || m_length > kMaxFrame || n > kMaxReply) return false;
    // Counts the bytes after the length field, without the checksum: a ping's 4 bytes store 2
    // here.
    m_buffer[1] = static_cast<BYTE>(m_length - 2);
    m_checksum ^= m_buffer[1];
    m_buffer[m_length++] = m_checksum;

    // A reply has three leading bytes and a checksum around its data, so n = 1 announces 5 bytes;
    // 0 announces no reply.
    const WORD replyLength = n ? static_cast<WORD>(n + 4) : 0;
    const BYTE head[4] = {kCarry, static_cast<BYTE>(m_length), static_cast<BYTE>(replyLength >> 8),
                          static_cast<BYTE>(replyLength)};
    m_stream->BeginBlock();
    try {
        m_stream->Write(head, 4);
        m_stream->Write(m_buffer, m_length);
    } catch (...) {
        // leave the stream out of block mode; the write failure is what the caller hears of
        try {
            m_stream->EndBlock();
        } catch (...) {
        }
        throw;
    }
    m_stream->EndBlock();

    if (n) {
        m_stream->Read(m_buffer, n + 4);
        m_length = static_cast<WORD>(n + 4);
    }
    BYTE ack = 0;
    // The acknowledgement comes after the reply and is read before the checksum is judged, so a
    // bad checksum does not leave it in the stream.
    m_stream->Read(&ack, 1);
    if (ack != kAck) return false;
    if (n) {
        BYTE x = 0;
        for (UINT i = 0; i < n + 3; ++i) x ^= m_buffer[i];
        if (x != m_buffer[n + 3]) return false;
    }
    return true;
}

bool CardBusFrame::Ping()
{
    Begin();
    AppendByte(kCmdPing);
    return Transact(1);
}

WORD CardBusFrame::QueryValue(BYTE cardId, BYTE secondId)
{
    CardQueryItem item;
    item.cardId = cardId;
    item.secondId = secondId;
    item.busAddress = m_busAddress;
    QueryValues(&item, 1);
    return item.value;
}

// Broadcasts a begin, one message per item and an end, then asks each item's own address for its
// value. Results of the item and end messages are ignored, because a missing answer shows as the 0
// stored beforehand. One 0 makes the result false, but the other items keep their values.
bool CardBusFrame::QueryValues(CardQueryItem* items, int count)
{
    const BYTE saved = m_busAddress;
    m_busAddress = kBroadcast;
    for (int i = 0; i < count; ++i) items[i].value = 0;

    // the address is put back however the query ends
    struct Restore
    {
        CardBusFrame* f;
        BYTE a;
        ~Restore() { f->m_busAddress = a; }
    } restore{this, saved};

    Begin();
    AppendByte(kCmdQueryBegin);
    if (Transact(0)) {
        for (int i = 0; i < count; ++i) {
            Begin();
            const BYTE cmd[4] = {kCmdQueryItem, items[i].cardId, items[i].secondId, items[i].busAddress};
            AppendBytes(cmd, 4);
            Transact(1);
        }
        Begin();
        AppendByte(kCmdQueryEnd);
        Transact(0);
        for (int i = 0; i < count; ++i) {
            m_busAddress = items[i].busAddress;
            Begin();
            AppendByte(kCmdQueryRead);
            // High byte first: data bytes 0x01 and 0x2C give 300.
            if (Transact(2)) items[i].value = static_cast<WORD>((m_buffer[3] << 8) | m_buffer[4]);
        }
    }
    for (int i = 0; i < count; ++i)
        if (items[i].value == 0) return false;
    return true;
}

// Tests the last piece's offset: 65760 bytes end with a piece at 65520 and pass, 65761 would need
// one at 65760 and fail. Zero is tested first because length - 1 would wrap.
bool CardBusFrame::BlockOffsetsFit(UINT length) const
{
    // every piece's offset travels as 16 bits
    return length == 0 || (length - 1) / kBlockPiece * kBlockPiece <= 0xFFFF;
}

// A length of 500 is read as 240, 240 and 20 bytes at offsets 0, 240 and 480. A failure midway
// leaves the earlier pieces in the destination. Length 0 still sends one request, without
// expecting reply data.
bool CardBusFrame::ReadBlock(BYTE command, UINT length, void* destination)
{
    if (!BlockOffsetsFit(length)) return false;
    auto* out = static_cast<BYTE*>(destination);
    UINT offset = 0;
    UINT remaining = length;
    do {
        const UINT piece = std::min(remaining, kBlockPiece);
        Begin();
        AppendByte(command);
        AppendLE16(static_cast<WORD>(offset));
        AppendByte(static_cast<BYTE>(piece));
        if (!Transact(piece)) return false;
        if (piece) std::memcpy(out + offset, GetReplyData(), piece);
        remaining -= piece;
        offset += piece;
    } while (remaining);
    return true;
}

// Sends no piece size, unlike ReadBlock; the frame's own length field implies it. A full piece
// makes a frame of 246 bytes, within kMaxFrame.
bool CardBusFrame::WriteBlock(BYTE command, UINT length, const void* source)
{
    if (!BlockOffsetsFit(length)) return false;
    const auto* in = static_cast<const BYTE*>(source);
    UINT offset = 0;
    UINT remaining = length;
    do {
        const UINT piece = std::min(remaining, kBlockPiece);
        Begin();
        AppendByte(command);
        AppendLE16(static_cast<WORD>(offset));
        AppendBytes(in + offset, piece);
        if (!Transact(1)) return false;
        offset += piece;
        remaining -= piece;
    } while (remaining);
    return true;
}
