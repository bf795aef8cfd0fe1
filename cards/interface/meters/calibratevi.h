#pragma once
// The calibration instrument: the function generator as a full-scale DC source, the mean of an
// input on the digit display, and the unit's two calibration bytes, stepped while the output is
// on, sent at once and stored in the unit's 48-byte configuration block on request.
#include "cards/interface/meters/meterdisplays.h"
#include "instruments/hotlcd.h"
#include "instruments/viwindow.h"

#include <atomic>

class CFuncGen;

// A dot display of one byte, "%4d".
class CHotByteDisp : public CHotLCD
{
public:
    void SetValue(const std::atomic<BYTE>* value) { m_value = value; }
    bool HasValue() const { return m_value != nullptr; }
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;
    void Paint(CDC* dc, BOOL flag) override;

private:
    void PrintValue();
    const std::atomic<BYTE>* m_value = nullptr;
};

class CCalibrateVI : public CVIWindow
{
public:
    static constexpr int kBlockSize = 48;
    static constexpr int kValue1At = 37;
    static constexpr int kValue2At = 47;

    CCalibrateVI(CFuncGen* generator, CVerMeter* meter) : m_gen(generator), m_meter(meter) {}
    ~CCalibrateVI() override;

    BOOL OnLayoutLoaded() override;
    void ClearLayout() override;
    void OnUpdateUI(WPARAM code) override;
    BOOL OnPollEvent(CStreamIO* stream) override;
    void OnInstrumentEvent(CStreamIO* stream) override;
    CHotspot* CreateHotspot(int, int, DWORD type) override;

    BYTE GetValue(int n) const { return (n == 1 ? m_value1 : m_value2).load(); }
    CHotVerValueDisplay* GetDisplay() const { return m_display; }
    CHotByteDisp* GetByteDisplay(int n) const { return n == 1 ? m_byte1 : m_byte2; }
    // A command of the face; true when taken.
    bool OnCalibrationCommand(UINT id);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Reads the block and writes it back with the values when they differ; false on any reply
    // that is not the block, or a write the unit does not acknowledge.
    bool StoreValues(CStreamIO& stream, BYTE v1, BYTE v2);
    bool IsOutputOn();
    void Step(int which, int delta);

    CFuncGen* const m_gen;
    CVerMeter* const m_meter;
    bool m_channelA = true;
    std::atomic<BYTE> m_value1{0};
    std::atomic<BYTE> m_value2{0};
    std::atomic<bool> m_readRequest{false};
    std::atomic<bool> m_storeRequest{false};
    bool m_changed = false;  // under the view's lock
    CHotVerValueDisplay* m_display = nullptr;
    CHotByteDisp* m_byte1 = nullptr;
    CHotByteDisp* m_byte2 = nullptr;
    bool m_user = false;
};
