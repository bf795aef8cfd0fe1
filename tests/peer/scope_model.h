#pragma once
// The oscilloscope of the simulated unit (opcodes 208 to 221).
#include "tests/peer/analog.h"

#include <cstdint>

namespace peer {

class ScopeModel
{
public:
    ScopeModel(InterfaceUnit& unit, AnalogFrontEnd& analog);

    // Status queries (213) after an arm before the status moves on: waiting for the trigger
    // (1), then acquiring (2), then complete (3). A free-running arm skips the waiting.
    void SetStatusQueries(int waiting, int acquiring);
    // Pairs a roll query (218, 221) delivers in slow mode.
    void SetRollPairs(int pairs);

    // The last settings received.
    int TriggerMode() const;
    int TriggerCount() const;
    int LevelByte() const;
    int TimebaseMode() const;
    int TimebaseDivider() const;
    int TimebaseSamples() const;
    int Status() const;
    int Arms() const;

    // Start time of a capture of n samples: the trigger sample sits at index n - count (the
    // 208 count is the number of samples from the trigger on); free run starts at 0.
    double CaptureStart(int n) const;

private:
    void Install();
    InterfaceUnit& m_unit;
    AnalogFrontEnd& m_analog;
    int m_triggerMode = 0;
    int m_triggerCount = 0;
    int m_level = 0;
    int m_tbMode = 0;
    int m_tbDivider = 1;
    int m_tbSamples = 0;
    int m_status = 0;
    int m_waitLeft = 0;
    int m_acquireLeft = 0;
    int m_waitQueries = 0;
    int m_acquireQueries = 0;
    int m_rollPairs = 25;
    long long m_rollIndex = 0;
    int m_arms = 0;
};

}  // namespace peer
