#pragma once
// Framed messages to the experiment cards behind the interface: 0x02, length, bus address,
// card command, data, XOR checksum; carried by the interface command "R".
#include "hardware/streamio.h"

// One item of a firmware-version query.
struct CardQueryItem
{
    BYTE cardId = 0;
    BYTE secondId = 0;
    BYTE busAddress = 0;
    WORD value = 0;  // the answer; 0 when the card did not answer
};

class CardBusFrame
{
public:
    static constexpr int kBufferSize = 260;
    static constexpr int kMaxFrame = 254;     // without the checksum, so the total fits one byte
    static constexpr UINT kMaxReply = 256;    // reply data that fit the buffer
    static constexpr UINT kBlockPiece = 240;  // bytes per piece of a block transfer

    CardBusFrame() = default;
    CardBusFrame(CStreamIO* stream, BYTE busAddress) { Init(stream, busAddress); }

    void Init(CStreamIO* stream, BYTE busAddress);
    // Starts a frame: start byte, room for the length, the bus address.
    void Begin();
    void AppendBytes(const void* bytes, UINT count);
    void AppendByte(BYTE b) { AppendBytes(&b, 1); }
    void AppendBE32(DWORD value);
    void AppendLE16(WORD value);

    // Sends the frame and, when n is not 0, reads a reply with n data bytes. False when the
    // frame is too long (nothing sent), the acknowledgement is missing or the reply's checksum
    // is wrong. Stream failures pass on as CStreamException.
    bool Transact(UINT n);

    bool Ping();
    WORD QueryValue(BYTE cardId, BYTE secondId);
    bool QueryValues(CardQueryItem* items, int count);
    bool ReadBlock(BYTE command, UINT length, void* destination);
    bool WriteBlock(BYTE command, UINT length, const void* source);

    BYTE GetBusAddress() const { return m_busAddress; }
    void SetBusAddress(BYTE a) { m_busAddress = a; }
    // After a successful Transact with reply data: the reply's data bytes.
    const BYTE* GetReplyData() const { return m_buffer + 3; }
    const BYTE* GetBuffer() const { return m_buffer; }
    int GetLength() const { return m_length; }

private:
    bool BlockOffsetsFit(UINT length) const;

    BYTE m_busAddress = 0;
    BYTE m_checksum = 0;
    WORD m_length = 0;
    bool m_overflow = false;  // an append did not fit: the frame is refused
    BYTE m_buffer[kBufferSize] = {};
    CStreamIO* m_stream = nullptr;
};
