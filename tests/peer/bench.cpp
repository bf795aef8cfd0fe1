/*
 * Keeps a table of named bench set-ups and applies one of them to a unit. A set-up's function goes
 * through Inputs, which clears the relay callback and the generator wiring before it sets both
 * signals, so set-ups can follow one another in any order. The sample board then hooks the relays
 * again, so that a relay command changes the voltage at A.
 */
#include "tests/peer/bench.h"

#include "tests/peer/analog.h"
#include "tests/peer/counter_model.h"
#include "tests/peer/interface_unit.h"

namespace peer {

namespace {

// The callback goes first, so a later relay command cannot overwrite the new signal at A. DC
// offsets, gain and the generator's own output stay as they were.
void Inputs(InterfaceUnit& unit, Signal a, Signal b)
{
    unit.Relays().OnState(nullptr);
    unit.Analog().WireToGenerator(0, false);
    unit.Analog().WireToGenerator(1, false);
    unit.Analog().SetSignal(0, std::move(a));
    unit.Analog().SetSignal(1, std::move(b));
}

void SampleBoard(InterfaceUnit& unit)
{
    // The board starts as if no relay were on, whatever state byte the unit received before.
    Inputs(unit, Signal::Dc(SampleBoardVoltageA(0)), Signal::Sine(1.0, 50));
    // the relays switch the board's faults in and out
    unit.Relays().OnState([&unit](int relays) { unit.Analog().SetSignal(0, Signal::Dc(SampleBoardVoltageA(relays))); });
}

}  // namespace

// Shorted resistors drop out of the divider: state 0 gives 12 x 1000 / 6000 = 2 V, state 1 gives 3
// V, state 4 gives 4 V and state 5 the full 12 V. Other bits have no effect.
double SampleBoardVoltageA(int relays)
{
    constexpr double kSupply = 12.0, kR1 = 1000, kR2 = 2000, kR3 = 3000;
    const double r2 = relays & 1 ? 0 : kR2;
    const double r3 = relays & 4 ? 0 : kR3;
    return kSupply * kR1 / (kR1 + r2 + r3);
}

const std::vector<BenchSetup>& BenchSetups()
{
    static const std::vector<BenchSetup> setups = {
        {"sample", "the sample course's board: A across R1 of 12 V over R1, R2, R3 (1, 2, 3 kOhm): 2 V; "
                   "relay bit 0 shorts R2, bit 2 shorts R3 (the fault page's state 5: 12 V); B: 1 V peak at 50 Hz",
         SampleBoard},
        {"meters", "A: 1.5 V DC plus 2 V peak at 50 Hz; B: 0.3 V DC (3 degrees Celsius at 0.1 V per degree)",
         [](InterfaceUnit& u) { Inputs(u, Signal::Dc(1.5) + Signal::Sine(2.0, 50), Signal::Dc(0.3)); }},
        {"meters:dc", "A: 1 V DC; B: -0.5 V DC",
         [](InterfaceUnit& u) { Inputs(u, Signal::Dc(1.0), Signal::Dc(-0.5)); }},
        {"meters:ac", "A: 1 V peak at 50 Hz; B: 0.5 V peak at 50 Hz, 90 degrees behind",
         [](InterfaceUnit& u) { Inputs(u, Signal::Sine(1.0, 50), Signal::Sine(0.5, 50, -90)); }},
        {"meters:power", "A: 10 V peak at 50 Hz across the load; B: 0.2 V peak at 50 Hz across the 10 ohm shunt",
         [](InterfaceUnit& u) { Inputs(u, Signal::Sine(10.0, 50), Signal::Sine(0.2, 50)); }},
        {"meters:overload", "A: 60 V DC, beyond every range; B: 0 V",
         [](InterfaceUnit& u) { Inputs(u, Signal::Dc(60.0), Signal::Dc(0)); }},
        {"meters:generator", "A and B wired to the function generator's output",
         [](InterfaceUnit& u) {
             // Inputs has to run before the wiring, because it unwires both channels.
             Inputs(u, Signal::Dc(0), Signal::Dc(0));
             u.Analog().WireToGenerator(0, true);
             u.Analog().WireToGenerator(1, true);
         }},
    };
    return setups;
}

bool ApplyBench(InterfaceUnit& unit, const std::string& name)
{
    for (const BenchSetup& s : BenchSetups())
        if (s.name == name) {
            s.apply(unit);
            return true;
        }
    return false;
}

}  // namespace peer
