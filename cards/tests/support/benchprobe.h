#pragma once
// A test instrument on the meter: it reads input A's average through the card's worker and shows
// it as "%.3f V". The harness's example of an instrument opened by id and updated by the bench.
#include "instruments/viwindow.h"

namespace cardtest {

class BenchProbeVI : public CVIWindow
{
public:
    static constexpr UINT kId = 10898;
    // Registers the probe's constructor with the interface's factory.
    static void Register();

    BOOL OnInitInstrument() override;
    void OnUpdateUI(WPARAM code) override;
    // the last step before the window goes: the meter loses its user
    void OnInstrumentEvent(CStreamIO* stream) override;
    CString Reading() const { return m_reading; }

private:
    CString m_reading;
    bool m_user = false;
};

}  // namespace cardtest
