#pragma once
// Faults the simulated unit and its transports can be told to produce.
#include <cstdint>
#include <vector>

namespace peer {

using Bytes = std::vector<std::uint8_t>;

enum class FaultKind {
    Refuse,          // "?" where the command's acknowledgement "!" would be
    BadChecksum,     // a card's reply frame carries a wrong checksum
    ShortReply,      // the command's reply loses its last `amount` bytes (all when 0)
    LateReply,       // the transport holds the command's reply back for `amount` ms
    DropConnection,  // the transport closes the link when the command arrives
    RefuseLogin,     // the device server answers a login with status `amount` (1 when 0)
    ReplaceReply,    // the command answers with `reply` in place of its own reply
    DropMidReply,    // the link closes after `amount` bytes of the command's reply
};

struct Fault {
    FaultKind kind = FaultKind::Refuse;
    int opcode = -1;       // interface opcode the fault waits for; -1: any
    int cardCommand = -1;  // for card frames (opcode 82): the card command; -1: any
    int skip = 0;          // matching commands let through before it strikes
    int times = 1;         // strikes; -1: every matching command from then on
    int amount = 0;
    Bytes reply = {};  // ReplaceReply
};

}  // namespace peer
