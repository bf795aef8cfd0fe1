#pragma once
// One trace of a scope view: its display settings and its sample buffer.
#include "charts/scopebuffer.h"
#include "platform/mfc/object.h"

struct ScopePen
{
    UINT style = 0;  // PS_SOLID
    LONG widthX = 2;
    LONG widthY = 2;
    DWORD color = 0;  // 0x00BBGGRR
};

class CScopeData : public CObject
{
    DECLARE_SERIAL(CScopeData)
public:
    static constexpr UINT kStoredSchema = 3;

    // An empty buffer (count 0): what a stored record is read into.
    CScopeData();
    explicit CScopeData(UINT channel);
    ~CScopeData() override;
    CScopeData(const CScopeData&) = delete;
    // Copies the display settings; the samples stay.
    CScopeData& operator=(const CScopeData& other);

    // Writes schema 3; reads schemas 1 to 3, the number taken from the class record.
    void Serialize(CArchive& ar) override;

    ScopePen m_pen;
    double m_position = 0.0;
    double m_gain = 100.0;
    double m_reserved = 100.0;
    UINT m_channel = 0;
    bool m_shown = true;
    bool m_inverted = false;
    bool m_reservedFlag = false;
    CScopeBuffer m_buffer;
};
