// The unit's calibration commands byte by byte, and the external meter that stops answering.
#include "tests/peer/analog.h"
#include "tests/peer/calibration_model.h"
#include "tests/peer/interface_unit.h"
#include "tests/peer/metrahit_model.h"

#include <gtest/gtest.h>

using peer::Bytes;
using CalFault = peer::CalibrationModel::BlockFault;

namespace {

struct Calibration : ::testing::Test {
    peer::InterfaceUnit unit;
    // Declared after unit because its initialiser takes the unit and the unit's analogue front
    // end, which must exist by then.
    peer::CalibrationModel cal{unit, unit.Analog()};

    Bytes Ask(const Bytes& in)
    {
        unit.Feed(in);
        return unit.TakeOutput(1 << 20);
    }
};

}  // namespace

TEST_F(Calibration, ValuesAreReadStoredAndBendTheDcInput)
{
    EXPECT_EQ(Ask({246}), (Bytes{128, 128}));
    EXPECT_TRUE(Ask({247, 131, 126}).empty());  // no reply
    EXPECT_EQ(Ask({246}), (Bytes{131, 126}));
    // No signal is set, so the inputs show the calibration alone: 128 is neutral and each step is
    // worth 0.1 V. 131 gives +0.3 V on the first input, 126 gives -0.2 V on the second.
    EXPECT_NEAR(unit.Analog().Input(0, 0), 0.3, 1e-12);
    EXPECT_NEAR(unit.Analog().Input(1, 0), -0.2, 1e-12);
}

TEST_F(Calibration, TheBlockComesWithItsLengthAndIsWrittenInTwoParts)
{
    cal.SetStored(7, 9);
    const Bytes reply = Ask({5});
    ASSERT_EQ(reply.size(), 2u + 48u + 1u);
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(reply[1], 48);
    EXPECT_EQ(reply[2], 1);  // format
    // The 2 skips the length prefix, so the stored pair sits at offsets 37 and 47 of the block,
    // the second being its last byte.
    EXPECT_EQ(reply[2 + 37], 7);
    EXPECT_EQ(reply[2 + 47], 9);
    EXPECT_EQ(reply.back(), '!');

    EXPECT_EQ(Ask({6, 0, 48}).size(), 1u);
    // The length prefix and the closing '!' belong to the reply only and are stripped before the
    // 48 bytes are sent back.
    Bytes block(reply.begin() + 2, reply.end() - 1);
    block[37] = 200;
    EXPECT_EQ(Ask(block), (Bytes{'!'}));
    EXPECT_EQ(cal.Block()[37], 200);
    EXPECT_EQ(cal.Writes(), 1);
    EXPECT_TRUE(unit.Violations().empty());
}

TEST_F(Calibration, FaultsSpoilTheBlockOrItsWrite)
{
    cal.SetFault(CalFault::Short);
    Bytes r = Ask({5});
    // The announced length follows the spoiled block, so a reader that trusts the prefix stays in
    // step.
    EXPECT_EQ(r[1], 47);
    EXPECT_EQ(r.size(), 2u + 47u + 1u);
    cal.SetFault(CalFault::Long);
    r = Ask({5});
    EXPECT_EQ(r[1], 49);
    EXPECT_EQ(r.size(), 2u + 49u + 1u);
    cal.SetFault(CalFault::Format3);
    EXPECT_EQ(Ask({5})[2], 3);
    cal.SetFault(CalFault::WriteNoAck);
    Ask({6, 0, 48});
    // The refusal comes only after all 48 bytes have arrived, and the write is not counted.
    EXPECT_EQ(Ask(Bytes(48, 1)), (Bytes{'?'}));
    EXPECT_EQ(cal.Writes(), 0);
}

TEST(MetraHitModel, ASilentMeterAnswersAsNoMeterWould)
{
    peer::InterfaceUnit unit;
    unit.MetraHit().SetTextReading(3, "1.5", "VDC");
    unit.Feed(Bytes{84, 4});
    const Bytes text = unit.TakeOutput(100);
    ASSERT_EQ(text.size(), 30u);
    EXPECT_EQ(std::string(text.begin(), text.begin() + 11), "3\r\n1.5,VDC\r");
    unit.MetraHit().SetAnswering(false);
    unit.Feed(Bytes{81});
    const Bytes display = unit.TakeOutput(100);
    ASSERT_EQ(display.size(), 10u);
    EXPECT_EQ(display[0], 255);
    unit.Feed(Bytes{80});
    // A silent meter still yields replies of full length, so silence shows in the contents and not
    // in a missing reply.
    EXPECT_EQ(unit.TakeOutput(100), Bytes(9, 0));
}
