#pragma once
// Base of every hardware device: the settings live in a ParamBlock that the user interface
// changes and the measurement worker applies.
#include "hardware/paramblock.h"
#include "hardware/streamdevice.h"
#include "platform/mfc/object.h"

#include <atomic>
#include <memory>

// A snapshot of a device's settings; each device derives its own.
struct CDeviceSettings
{
    virtual ~CDeviceSettings() = default;
};

// Each device writes its own settings into the instrument setup stream (Serialize).
class CBaseDevice : public CObject
{
public:
    // The device reaches the stream through its card object at every use, so a stream the card
    // drops or replaces is never used after it has gone.
    explicit CBaseDevice(CStreamDevice* card) : m_pCard(card) {}
    virtual ~CBaseDevice() = default;
    CBaseDevice(const CBaseDevice&) = delete;
    CBaseDevice& operator=(const CBaseDevice&) = delete;

    virtual bool StartMeasurement();
    // Work of the worker's pass for devices that measure there.
    virtual void Poll() {}
    virtual void StopMeasurement();
    // A snapshot taken under the lock; none in the base.
    virtual std::unique_ptr<CDeviceSettings> SaveSettings() { return nullptr; }
    // Takes a snapshot back and marks every setting changed.
    virtual void RestoreSettings(std::unique_ptr<CDeviceSettings> settings) {}
    // Worker side: take the change flags, send the changed settings. Called under the card's
    // communication lock.
    virtual void ApplyChanges() = 0;

    // A setter: Lock, store the values, UnlockChanged with the bits of what changed.
    void Lock() { m_params.Lock(); }
    void UnlockChanged(DWORD bits) { m_params.UnlockAndRaise(bits); }
    void MarkChanged(DWORD bits) { m_params.RaiseChangeFlags(bits); }
    DWORD TakeChanges() { return m_params.TakeChangeFlags(); }
    // A consistent copy of settings the other thread may be storing.
    template <class T>
    T CopyLocked(const T& value)
    {
        CSingleLock lock(&m_params.GetLock(), true);
        return value;
    }

    bool IsRunning() const { return m_bRunning.load(); }
    StreamHandle GetStream() const { return m_pCard ? m_pCard->GetStream() : std::make_shared<CStreamNUL>(); }
    CStreamDevice* GetCard() const { return m_pCard; }
    ParamBlock& GetParams() { return m_params; }

protected:
    std::atomic<bool> m_bRunning{false};
    ParamBlock m_params;

private:
    CStreamDevice* const m_pCard;
};

class CVerface;

// A device of the interface unit or of a card, bound to its interface object.
class CVerDevice : public CBaseDevice
{
public:
    // Interface is CVerface or a card class derived from it.
    template <class Interface>
    explicit CVerDevice(Interface* iface) : CBaseDevice(iface), m_pInterface(iface)
    {
    }
    CVerface* GetInterface() const { return m_pInterface; }

private:
    CVerface* const m_pInterface;
};
