#pragma once
// The interface unit's eight relays (sub-device 2) and its two counter/timer channels
// (sub-device 7). The relay state and its change mask belong to the whole program and outlive
// the relays object, so a card object made later sends the same state.
#include "hardware/basedevice.h"

#include <array>
#include <atomic>

class CArchive;

class CRelays : public CVerDevice
{
public:
    static constexpr WORD kAllChanged = 0xFFFF;

    explicit CRelays(CVerface* iface);
    ~CRelays() override;

    // The program-wide state, one bit per relay; storing does not mark it changed.
    static BYTE GetState();
    static void SetState(BYTE state);
    // An atomic OR into the change mask.
    static void MarkRelaysChanged(WORD bits);
    static WORD GetChangeMask();
    // The relays object of the moment, so instruments reach it without the card object.
    static CRelays* Current();

    // Direct: the caller holds the communication lock.
    void SendByte(BYTE value);

    void ApplyChanges() override;
    void Serialize(CArchive& ar) override;
};

class CVerCounter : public CVerDevice
{
public:
    static constexpr BYTE kNotConfigured = 0xFF;
    static constexpr DWORD changeRun = 1;

    explicit CVerCounter(CVerface* iface);

    // Direct operations: the caller holds the communication lock.
    // Sends the channel's mode and stores it with the time base the unit answers.
    DWORD SetChannelMode(int channel, BYTE mode, BYTE parameter, int levelPercent);
    virtual bool Start();
    virtual void Stop();
    // The channel's value by its mode: rate (0, 1), from a period (2) or duty cycle in percent
    // (3); 0 for an unconfigured channel, without sending.
    double ReadChannel(int channel);
    double ReadChannel0() { return ReadChannel(0); }

    // The users' run request; the worker starts or stops the counter.
    void SetRunRequest(bool run);
    BYTE GetMode(int channel) const { return m_mode[channel & 1].load(); }
    bool GetOverflow(int channel) const { return m_overflow[channel & 1].load(); }
    DWORD GetTimeBase() const { return m_timeBase.load(); }

    // -100..100 percent to the unit's 16-bit trigger level.
    static WORD LevelWord(int percent);

    void ApplyChanges() override;
    void Serialize(CArchive& ar) override;

private:
    std::array<std::atomic<BYTE>, 2> m_mode;
    std::array<std::atomic<bool>, 2> m_overflow{};
    std::atomic<DWORD> m_timeBase{0};
    std::atomic<bool> m_run{false};
};
