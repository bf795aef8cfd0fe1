#pragma once
// Named set-ups of the bench around the simulated unit: the signals at inputs A and B, what is
// wired to the generator, the cards on the card bus. A person points the program at one with
// `praxium-peer --bench NAME`; tests apply them by name. Each card family adds its own names
// ("<family>" for its default, "<family>:<variant>" for the others).
#include <functional>
#include <string>
#include <vector>

namespace peer {

class InterfaceUnit;

struct BenchSetup {
    std::string name;
    std::string description;
    std::function<void(InterfaceUnit&)> apply;
};

// The sample course's board: 12 V across R1 (1 kOhm), R2 (2 kOhm) and R3 (3 kOhm) in series,
// input A across R1. Relay bit 0 shorts R2 and bit 2 shorts R3.
double SampleBoardVoltageA(int relays);

const std::vector<BenchSetup>& BenchSetups();
// Applies the set-up of that name; false when there is none.
bool ApplyBench(InterfaceUnit& unit, const std::string& name);

}  // namespace peer
