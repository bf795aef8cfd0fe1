#pragma once
// The interface unit as the program sees it: it finds and opens the link (a device server when
// one is configured, else USB; without hardware the null stream), checks the identification,
// reads the revision and firmware version, owns the unit's sub-devices and checks the firmware
// of experiment cards. Every card class derives from it.
#include "hardware/basedevice.h"
#include "hardware/interfacevi.h"

#include <array>
#include <atomic>
#include <memory>

class CVerface : public CInterfaceVI
{
public:
    static constexpr const char16_t* kModelCode = u"MK5100-A0";
    static constexpr int kSubDeviceCount = 8;
    static constexpr int kFirmwareColumn = 18;
    static constexpr int kSimulationFirmware = 500;

    // Sub-device numbers, as the create and delete commands carry them.
    enum SubDevice : int {
        subDigIO = 1,
        subRelays = 2,
        subFuncGen = 3,
        sub3PhaseGen = 4,
        subScope = 5,
        subMeter = 6,
        subCounter = 7,
        subMetraHit = 8,
    };

    // Results of Connect.
    static constexpr int kGaveUp = 2;
    static constexpr int kConnected = 6;
    static constexpr int kSimulation = 7;

    CVerface();
    ~CVerface() override;

    // Opens the link and identifies the unit, asking the stream what to do on each failure.
    // 6: connected; 7: going on without hardware (a null stream is attached); 2: given up (no
    // stream attached).
    int Connect(bool offerSimulation, bool offerExit);
    bool Identify() override;

    // The firmware version in the identification string; 500 without an open stream.
    virtual int GetFirmwareVersion();
    // Creates the sub-devices on both sides of the link; failures are reported.
    virtual void CreateDevices();

    // Opcode 17, before the sub-devices go (no reply).
    void SendRelease();
    // Waits until the measuring flag clears or the time has passed; returns the flag.
    bool WaitMeasureEnd(DWORD ms);
    // Reads a card's firmware version and updates the card when it is older than required.
    WORD CheckCardFirmware(BYTE cardId, BYTE secondId, BYTE busAddress, WORD requiredVersion);
    bool UpdateCardFirmware(int cardId);

    void CreateAllSubDevices();
    void CreateSubDevice(int n);
    void DestroySubDevice(int n);
    void DeleteSubDevices();
    CVerDevice* GetSubDevice(int n) const;

    BYTE GetRevision() const { return m_revision; }

    // The relay lock of course pages. kind 1: "lock,state"; other kinds do nothing (0).
    int ExecuteCommand(int kind, const CString& text);
    void SetRelayLock(bool lock, BYTE state);
    bool IsRelaysLocked() const { return m_relaysLocked.load(); }
    // One range step of channel A for a measured value, sent at once through the meter or the
    // scope, then 200 ms for the input to settle; false when the range stays. The caller holds
    // the communication lock.
    bool AutoRangeChannelA(double value, bool throughMeter);
    // The relays instrument refuses to open while the relays are locked.
    IInstrumentWindow* ShowInstrument(UINT id, int x, int y) override;
    // The factory: the window object of the id from the registered creators, given the id's
    // sub-devices; the external meter's ids create sub-device 8 first.
    IInstrumentWindow* CreateInstrument(UINT id) override;
    // The relays instrument read from a setup stream while the relays are locked is closed again.
    bool KeepLoadedInstrument(CVIEventSink* sink) override;

    // Worker hooks: the meter is driven here while it runs; the relays, the generators and the
    // meter get their changes applied (the scope, counter and digital port by their users).
    void OnPollStart() override;
    bool OnPoll() override;
    void ApplyChanges() override;
    void OnPollEnd() override;
    // The meter's readings were the lost unit's: they go with the link.
    void Disconnect() override;
    // The card data of the instrument setup stream: a presence flag and the record of each
    // sub-device 1 to 8.
    void Serialize(CArchive& ar) override;
    static constexpr UINT kRelaysInstrument = 10021;
    static constexpr int kMeterPollEvent = 80;
    // Instruments from 10200 on need revision 2; they are off while an older unit is connected.
    bool IsInstrumentCommandEnabled(UINT id);

    // Update handlers the card classes share in their message maps.
    // The start/stop measurement command: a toolbar button is pressed while measuring, a menu
    // item says "Start" or "Stop"; both are off without an open stream or when forced.
    void UpdateMeasureCommand(CCmdUI* cmdUI, bool forceDisable);
    void OnUpdateMeasureCommand(CCmdUI* cmdUI) { UpdateMeasureCommand(cmdUI, false); }
    // Forced off while an instrument holds the fourth resource mask.
    void OnUpdateMeasureCommandReserved(CCmdUI* cmdUI);
    // Enabled while not measuring.
    void OnUpdateNotMeasuring(CCmdUI* cmdUI);
    // The item of a command that stands for a whole submenu, greyed by position while measuring.
    void OnUpdateSubmenuNotMeasuring(CCmdUI* cmdUI);

protected:
    // The stream Connect opens when none is attached: the device server's when the unit's device
    // key is enabled, else USB.
    virtual StreamHandle CreateLinkStream();
    // The object of sub-device n; none for the numbers whose class is not part of the program.
    virtual std::unique_ptr<CVerDevice> NewSubDevice(int n);
    // Where the firmware-update library is; tests point elsewhere.
    virtual CString GetUpdaterPath();
    // How long to wait after an update before the version is read again.
    DWORD m_updateSettleMs = 500;

private:
    // Writes the bytes as one write under the communication lock.
    void WriteCommand(std::initializer_list<BYTE> bytes);

    void OnUpdateInstrumentCommand(CCmdUI* cmdUI);
    void OnUpdateRelaysInstrument(CCmdUI* cmdUI);

    std::array<std::unique_ptr<CVerDevice>, kSubDeviceCount> m_subDevices;
    BYTE m_revision = 0;
    std::atomic<bool> m_relaysLocked{false};

    DECLARE_MESSAGE_MAP()
};
