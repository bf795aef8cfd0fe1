#pragma once
// The external hand-held meter behind the simulated unit: 80 answers a 9-byte value frame, 81 a
// 10-byte display frame, "T" 4 30 bytes of text, each as the test scripts them. Unscripted, it
// answers as a unit without a meter: a first byte of 0 (80), 255 (81) or 0 (text).
#include "tests/peer/faults.h"

namespace peer {

class InterfaceUnit;

class MetraHitModel
{
public:
    explicit MetraHitModel(InterfaceUnit& unit);
    // Frames are padded with zeros or cut to their length.
    void SetValueFrame(Bytes frame);
    void SetDisplayFrame(Bytes frame);
    void SetTextFrame(Bytes frame);

private:
    InterfaceUnit& m_unit;
    Bytes m_value = Bytes(9, 0);
    Bytes m_display = Bytes{255, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes m_text = Bytes(30, 0);
};

}  // namespace peer
