#pragma once
// The external hand-held meter behind the simulated unit: 80 answers a 9-byte value frame, 81 a
// 10-byte display frame, "T" 4 30 bytes of text, each as the test scripts them. Unscripted, it
// answers as a unit without a meter: a first byte of 0 (80), 255 (81) or 0 (text).
#include "tests/peer/faults.h"

#include <string>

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

    // Readings built for each reader. digits: most significant first; ':' stands for an
    // overflowing digit (a nibble above 9 in the value frame).
    // 80: mode 0..63, range 0..7, six digits.
    void SetValueReading(int mode, int range, const std::string& digits, bool negative = false);
    // 81, a frame of type 8 or 9: function F, byte D (decimal point in bits 0..1, minus in bit 2),
    // four digits.
    void SetStatusReading(int type, int function, int d, const std::string& digits);
    // 81, a frame of type 13: function F, range R, five digits.
    void SetDisplayReading(int function, int range, const std::string& digits, bool negative = false);
    // "T" 4: "<kind>\r\n<value>,<word>\r".
    void SetTextReading(int kind, const std::string& value, const std::string& word);
    // The meter stops answering (unplugged): every read gets the reply of a unit without a
    // meter, so the link stays in step.
    void SetAnswering(bool on);

private:
    InterfaceUnit& m_unit;
    Bytes m_value = Bytes(9, 0);
    Bytes m_display = Bytes{255, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes m_text = Bytes(30, 0);
    bool m_answering = true;
};

}  // namespace peer
