/*
 * Copies the settings of one trace and stores them together with its sample buffer, which writes
 * itself into the middle of the record. Loading goes by schema: 1 ends after the channel, 2 adds
 * three flags and the buffer, 3 adds one more double. Pen, position and gain are read into locals
 * and checked before a member changes; the buffer checks its own part afterwards.
 */
#include "charts/scopedata.h"

#include "platform/mfc/archive.h"

#include <cmath>

namespace {
// Wider pens than this are no trace a view can draw: such a record is damaged.
constexpr LONG kMaxPenWidth = 255;
}

IMPLEMENT_SERIAL(CScopeData, CObject, VERSIONABLE_SCHEMA | CScopeData::kStoredSchema)

CScopeData::CScopeData() = default;

// Starts as 1024 zeros counted as full, so the first appended sample already pushes out the
// oldest.
CScopeData::CScopeData(UINT channel) : m_channel(channel) { m_buffer.SetSize(1024); }

CScopeData::~CScopeData() = default;

CScopeData& CScopeData::operator=(const CScopeData& other)
{
    if (this == &other) return *this;
    m_pen = other.m_pen;
    m_position = other.m_position;
    m_gain = other.m_gain;
    m_reserved = other.m_reserved;
    m_channel = other.m_channel;
    m_shown = other.m_shown;
    m_inverted = other.m_inverted;
    m_reservedFlag = other.m_reservedFlag;
    return *this;
}

void CScopeData::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << DWORD(m_pen.style) << m_pen.widthX << m_pen.widthY << m_pen.color << m_position << m_gain
           << DWORD(m_channel) << m_shown << m_inverted << m_reservedFlag;
        m_buffer.Serialize(ar);
        ar << m_reserved;
        return;
    }
    // MFC hands this number out once per object, so it is kept in a local.
    UINT schema = ar.GetObjectSchema();
    if (schema == static_cast<UINT>(-1)) schema = kStoredSchema;  // read directly, not as an object
    if (schema < 1 || schema > kStoredSchema) AfxThrowArchiveException(CArchiveException::badSchema);
    DWORD style = 0, color = 0, channel = 0;
    LONG wx = 0, wy = 0;
    double position = 0, gain = 0;
    ar >> style >> wx >> wy >> color >> position >> gain >> channel;
    if (wx < 0 || wx > kMaxPenWidth || wy < 0 || wy > kMaxPenWidth || !std::isfinite(position) || !std::isfinite(gain))
        AfxThrowArchiveException(CArchiveException::badIndex);
    m_pen = {style, wx, wy, color};
    m_position = position;
    m_gain = gain;
    m_channel = channel;
    if (schema >= 2) {
        // Read as bytes and compared with 0, so a stored 2 becomes true.
        BYTE shown = 0, inverted = 0, flag = 0;
        ar >> shown >> inverted >> flag;
        m_shown = shown != 0;
        m_inverted = inverted != 0;
        m_reservedFlag = flag != 0;
        m_buffer.Serialize(ar);
    }
    if (schema >= 3) {
        double reserved = 0;
        ar >> reserved;
        m_reserved = reserved;
    }
}
