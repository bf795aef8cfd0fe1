// The external multimeter's four decoders against scripted frames of the simulated unit.
#include "hardware/metrahit.h"
#include "hardware/tests/support/device_fixture.h"
#include "tests/peer/metrahit_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using devtest::DeviceFixture;
using peer::Bytes;

namespace {

struct ExternalMeter : DeviceFixture {
    // The reference is good only after CreateSubDevice has made this sub-device, and as long as
    // that one lives.
    CMetraHit& Meter8() { return *dynamic_cast<CMetraHit*>(card->GetSubDevice(CVerface::subMetraHit)); }
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST_F(ExternalMeter, FramesDecodeAsTheMeterShowsThem)
{
    Connect(2);
    card->CreateSubDevice(CVerface::subMetraHit);
    CMetraHit& m = Meter8();
    struct Case {
        const char* what;
        std::function<void()> script;
        // A pointer to the member function lets one loop drive all four decoders, each after its
        // own script has loaded the frame.
        bool (CMetraHit::*read)();
        bool valid;
        const char16_t* display;  // null: not checked
        const char16_t* unit;
        int kind;
        bool overload;
        std::optional<LONG> number = std::nullopt;  // the value as an integer, where checked
    };
    // The frame is captured by value, because the script runs in the loop long after this
    // parameter is gone.
    auto value = [&](Bytes f) { return [this, f] { unit.MetraHit().SetValueFrame(f); }; };
    auto display = [&](Bytes f) { return [this, f] { unit.MetraHit().SetDisplayFrame(f); }; };
    auto text = [&](Bytes f) { return [this, f] { unit.MetraHit().SetTextFrame(f); }; };
    // Digits arrive last place first, so 5 4 3 2 1 0 reads as 0.12345, shown as -0.1234 but kept
    // as -123450 millionths. A digit of 10 prints as a colon, the character after 9, and marks an
    // overload with the largest LONG as value; the display decoder shows that colon as L. In text
    // frames the first line gives the kind, and 1.234E-3 V becomes 1.234 mV. The degree signs of
    // status and text are two different characters, so they must not be unified.
    const std::vector<Case> cases = {
        // mode 1, range 1, sign bit; digits 0..5 most significant first, the sixth cut off
        {"value", value({1, 1, 0x09, 5, 4, 3, 2, 1, 0}), &CMetraHit::ReadValue, true, u"-0.1234", u"V", 1, false, -123450},
        {"mode 30", value({1, 30, 0, 0, 0, 0, 0, 0, 0}), &CMetraHit::ReadValue, false, nullptr, nullptr, 4, false},
        {"digit 10", value({1, 1, 0x00, 0, 0, 0, 0, 0x0A, 1}), &CMetraHit::ReadValue, true, u" 1:0.00", u"mV", 1, true, 2147483647},
        {"no meter, value", value({0}), &CMetraHit::ReadValue, false, nullptr, nullptr, 0, false},
        {"display ----", display({13, 0x30}), &CMetraHit::ReadDisplay, true, u" ---- ", u"", 3, false},
        {"display L", display({13, 3, 0, 0, 1, '1', ':', '3', '4', '5'}), &CMetraHit::ReadDisplay, true, u"+5.43L1", u"V", 2, true},
        {"no meter, display", display({255}), &CMetraHit::ReadDisplay, false, nullptr, nullptr, 2, false},
        {"status", display({8, 9, 0, 0, 0, 0, '1', '2', '3', '4'}), &CMetraHit::ReadStatus, true, u" 432.1", u"\u00BAC", 3, false},
        {"text", text(Text("3\r\n1.234E-3,VDC\r")), &CMetraHit::ReadText, true, u"  1.234", u"mV", 3, false},
        {"text overflow", text(Text("1\r\n1E+38,VAC\r")), &CMetraHit::ReadText, true, u"  0L  ", u" V", 1, false},
        {"text temperature", text(Text("5\r\n21.5,TEMP_C\r")), &CMetraHit::ReadText, true, u"  21.50", u"\u00B0C", 5, false},
        {"text without a comma", text(Text("3\r\n1.0 VDC\r")), &CMetraHit::ReadText, false, nullptr, nullptr, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.script();
        // Starting from the opposite of the expected answer makes a read that did not set it fail.
        bool valid = !c.valid;
        Locked([&] { valid = (m.*c.read)(); });
        EXPECT_EQ(valid, c.valid);
        if (c.display) {
            EXPECT_EQ(m.m_display, CString(c.display));
        }
        if (c.unit) {
            EXPECT_EQ(m.m_unitText, CString(c.unit));
        }
        // Kind and overload are compared only for a frame that was accepted.
        if (c.valid) {
            EXPECT_EQ(m.m_kind, c.kind);
            EXPECT_EQ(m.m_overload, c.overload);
        }
        if (c.number) {
            EXPECT_EQ(m.m_value, *c.number);
        }
    }
    EXPECT_TRUE(Violations().empty());
}

TEST_F(ExternalMeter, ValueAndTextFieldsStayInside)
{
    Connect(2);
    card->CreateSubDevice(CVerface::subMetraHit);
    CMetraHit& m = Meter8();
    unit.MetraHit().SetValueFrame({1, 1, 0x09, 5, 4, 3, 2, 1, 0});
    Locked([&] { m.ReadValue(); });
    EXPECT_EQ(m.m_value, -123450);
    EXPECT_EQ(m.m_modeText, CString(u"V DC"));
    EXPECT_LE(m.m_display.GetLength(), CMetraHit::kDisplayLength);
    // every mode and range with a point and six digits: never more than seven characters
    for (int mode = 0; mode < 64; ++mode)
        for (int r = 0; r < 8; ++r) {
            // Setting bit 8 adds the minus sign, so sign, five digits and point make the longest
            // display, as in -0.1234 with its seven characters.
            const BYTE v[9] = {1, static_cast<BYTE>(mode), static_cast<BYTE>(r | 8), 9, 9, 9, 9, 9, 9};
            // The decoder is called directly on the bytes, so the 512 combinations need neither
            // the unit nor the lock.
            m.DecodeValue(v);
            EXPECT_LE(m.m_display.GetLength(), CMetraHit::kDisplayLength) << mode << " " << r;
        }
    // a text reply reads its number in English notation whatever the locale
    unit.MetraHit().SetTextFrame(Text("3\r\n-0.5,IDC\r"));
    Locked([&] { m.ReadText(); });
    // Half an ampere is shown in the smaller unit, so -0.5 becomes -500.00 mA.
    EXPECT_EQ(m.m_display, CString(u"-500.00"));
    EXPECT_EQ(m.m_unitText, CString(u"mA"));
}
