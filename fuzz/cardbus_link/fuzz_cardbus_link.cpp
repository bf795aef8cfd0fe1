// Replies from the wire, untrusted: card-bus frames and the interface's acknowledgements,
// big-endian numbers and strings, read through the scripted stream of the hardware tests.
//
// Input: flags (bit 0: the far end never stops sending, it repeats its last byte for as long as
// it is asked), the bus address, the number of operations, four bytes per operation, and then
// the bytes the far end sends. Every read must be bounded however the far end behaves.
#include "hardware/cardbusframe.h"
#include "hardware/tests/scripted_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The scripted stream, with a far end that may keep on sending.
class WireStream : public ScriptedStream
{
public:
    bool chatty = false;
    BYTE repeat = 0;
    size_t fed = 0;

    void Read(void* buffer, UINT n) override
    {
        if (chatty && GetAvailable() < static_cast<int>(n)) {
            Feed(Bytes(n, repeat));
            fed += n;
            // a far end that sends endlessly is bounded by its readers, never by running dry
            if (fed > (1u << 20)) abort();
        }
        ScriptedStream::Read(buffer, n);
    }
};

void Run(CardBusFrame& frame, WireStream& stream, const BYTE* op)
{
    const BYTE a = op[1], b = op[2], c = op[3];
    switch (op[0] % 10) {
    case 0: frame.Ping(); break;
    case 1: frame.QueryValue(a, b); break;
    case 2: {
        CardQueryItem items[3] = {{a, b, c, 0}, {b, c, a, 0}, {c, a, b, 0}};
        frame.QueryValues(items, 1 + c % 3);
        break;
    }
    case 3: {
        // a block of exactly the asked length, so a piece written past it is seen
        const UINT length = (static_cast<UINT>(b) << 8 | c) % 1200;
        std::vector<BYTE> out(length);
        frame.ReadBlock(a, length, out.data());
        break;
    }
    case 4: {
        const UINT length = (static_cast<UINT>(b) << 8 | c) % 1200;
        std::vector<BYTE> in(length, a);
        frame.WriteBlock(a, length, in.data());
        break;
    }
    case 5: {
        frame.Begin();
        for (BYTE i = 0; i < b; ++i) frame.AppendByte(static_cast<BYTE>(a + i));
        const UINT n = c + (a & 0x40 ? 256u : 0u);
        if (frame.Transact(n)) {
            volatile BYTE sink = 0;
            for (UINT i = 0; i < n; ++i) sink = sink ^ frame.GetReplyData()[i];
        }
        break;
    }
    case 6: stream.ReadAckByte(); break;
    case 7:
        stream.ReadBE16();
        stream.ReadBE32();
        break;
    case 8: stream.ReadCString(); break;
    default: stream.DrainInput(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1u << 16)) return 0;
    WireStream stream;
    stream.chatty = data[0] & 1;
    const size_t ops = 1 + data[2] % 16;
    const size_t wire = 3 + 4 * ops;
    if (size < wire) return 0;
    stream.Feed(Bytes(data + wire, data + size));
    stream.repeat = size > wire ? data[size - 1] : 0;
    CardBusFrame frame(&stream, data[1]);
    for (size_t i = 0; i < ops; ++i) {
        try {
            Run(frame, stream, data + 3 + 4 * i);
        } catch (const CStreamException&) {
        }
    }
    return 0;
}
