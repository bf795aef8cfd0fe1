#pragma once
// An outside maker's hand-held multimeter behind the interface (sub-device 8): four read
// operations, one per meter family, decode its reply frames into a display text, a unit, a mode
// text and flags. It keeps no settings and sends nothing by itself.
#include "hardware/basedevice.h"
#include "platform/mfc/cstring.h"

class CArchive;

class CMetraHit : public CVerDevice
{
public:
    static constexpr int kDisplayLength = 7;

    explicit CMetraHit(CVerface* iface);

    // Direct operations on the worker: the caller holds the communication lock. Each returns
    // the valid flag.
    bool ReadValue();    // 80: a 9-byte value frame
    bool ReadStatus();   // 81: a display frame of type 8 or 9
    bool ReadDisplay();  // 81: a display frame of type 13
    bool ReadText();     // "T" 4: 30 bytes of text

    // The decoders of the replies, on their own.
    bool DecodeValue(const BYTE v[9]);
    bool DecodeStatus(const BYTE b[10]);
    bool DecodeDisplay(const BYTE b[10]);
    bool DecodeText(const BYTE t[30]);

    // What an instrument shows, copied under the device's lock: the reads decode under it.
    struct Reading {
        CString display, modeText, unitText;
        bool overload = false;
        LONG kind = 0;
    };
    Reading GetReading();
    // Empties the display, mode and unit texts under the lock (a meter that went silent).
    void ClearTexts();

    static CString GetModeName(int mode);
    static CString GetUnit(int mode, int range);

    bool m_valid = false;
    BYTE m_status = 0;
    BYTE m_mode = 0;
    BYTE m_range = 0;
    CString m_modeText;
    CString m_unitText;
    bool m_overload = false;
    CString m_display = u"-88.888";
    LONG m_value = 0;
    LONG m_kind = 0;

    void ApplyChanges() override {}
    void Serialize(CArchive& ar) override;

private:
    void Request(std::initializer_list<BYTE> bytes, BYTE* reply, UINT n);
};
