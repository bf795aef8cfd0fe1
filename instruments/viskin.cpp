/*
 * Holds a skin's values, reads and writes them as one archive record, and owns the lamp and label
 * styles. Loading first releases the old styles, then reads the fields in the order in which
 * storing writes them. The default style is a plain pointer to the first lamp style, so it is set
 * again whenever the list is loaded and cleared when the list is freed.
 */
#include "instruments/viskin.h"

#include "platform/mfc/exceptions.h"

#include <algorithm>
#include <set>

IMPLEMENT_SERIAL(CVISkin, CObject, 1)

namespace {
constexpr DWORD kBlack = 0xFF000000;

IndicatorLook BlackLook() { return IndicatorLook{0, kBlack, kBlack, kBlack, 0, 0}; }
}  // namespace

// Four sizes and five looks of six values make the 34 values of the record.
void PowerIndicatorRecord::Serialize(CArchive& ar)
{
    SerializeValue(ar, rectWidth);
    SerializeValue(ar, rectHeight);
    SerializeLook(ar, rectOff);
    SerializeLook(ar, rectOn);
    SerializeValue(ar, roundWidth);
    SerializeValue(ar, roundHeight);
    SerializeLook(ar, roundOff);
    SerializeLook(ar, roundOn);
    SerializeLook(ar, roundAlternate);
}

FontRecord CVISkin::DefaultTextFont() { return MakeFont(u"Tahoma", -11, 400); }

CVISkin::CVISkin()
    : m_textFont(DefaultTextFont()),
      m_radioChecked(BlackLook()),
      m_radioUnchecked(BlackLook()),
      m_checkChecked(BlackLook()),
      m_checkUnchecked(BlackLook())
{
    std::fill(std::begin(m_buttonColours), std::end(m_buttonColours), kBlack);
}

// In a destructor the virtual call runs this class's version, not that of a derived class.
CVISkin::~CVISkin() { FreeStyles(); }

void CVISkin::FreeStyles()
{
    // an archive may hand out one object twice; delete each once
    std::set<CObject*> seen;
    for (CHotStatusInfo* s : m_lampStyles)
        if (s && seen.insert(s).second) delete s;
    for (CHotLabelInfo* s : m_labelStyles)
        if (s && seen.insert(s).second) delete s;
    m_lampStyles.RemoveAll();
    m_labelStyles.RemoveAll();
    // It pointed to one of the styles just deleted.
    m_defaultStyle = nullptr;
}

CHotStatusInfo* CVISkin::FindStatusStyle(int index) const
{
    if (index < 0 || index >= m_lampStyles.GetSize()) return nullptr;
    return m_lampStyles[index];
}

CHotStatusInfo* CVISkin::GetStatusStyle(int index) const
{
    CHotStatusInfo* s = FindStatusStyle(index);
    // Also thrown for a null entry in the list, not only for an index outside it.
    if (!s) throw CInvalidArgException();
    return s;
}

CHotStatusInfo* CVISkin::GetDefaultStatusStyle() const
{
    // Either result stays owned by the skin; the built-in one is a member, so a caller must not
    // delete it.
    return m_defaultStyle ? m_defaultStyle : const_cast<CHotStatusInfo*>(&m_builtinStyle);
}

void CVISkin::AddStatusStyle(CHotStatusInfo* style)
{
    m_lampStyles.Add(style);
    if (!m_defaultStyle) m_defaultStyle = style;
}

void CVISkin::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << DWORD(1);
        ar << BYTE(m_gdiText ? 1 : 0);
    } else {
        DWORD version;
        ar >> version;
        // Comes after the version has been read, so an archive that fails at once leaves the old
        // styles in place.
        FreeStyles();
        BYTE gdiText;
        ar >> gdiText;
        m_gdiText = gdiText != 0;
    }
    SerializeValue(ar, m_smoothingMode);
    SerializeValue(ar, m_compositingQuality);
    SerializeValue(ar, m_textRenderingHint);
    SerializeValue(ar, m_panelColour);
    SerializeValue(ar, m_defaultTextColour);
    SerializeFont(ar, m_textFont);
    for (DWORD& c : m_buttonColours) SerializeValue(ar, c);
    SerializeValue(ar, m_cornerRadius);
    SerializeValue(ar, m_gradientAngle);
    SerializeValue(ar, m_radioDiameter);
    SerializeLook(ar, m_radioChecked);
    SerializeLook(ar, m_radioUnchecked);
    SerializeValue(ar, m_checkSize);
    SerializeLook(ar, m_checkChecked);
    SerializeLook(ar, m_checkUnchecked);
    m_power.Serialize(ar);
    SerializeValue(ar, m_arrowOutline);
    SerializeValue(ar, m_arrowFill);
    if (ar.IsStoring()) {
        m_lampStyles.Serialize(ar);
    } else {
        try {
            m_lampStyles.Serialize(ar);
        } catch (...) {
            // The failed read may have left some styles in the list; the default becomes the first
            // of them, or null, before the exception goes on.
            m_defaultStyle = FindStatusStyle(0);
            throw;
        }
        // a missing object would be drawn through a null pointer
        auto& v = m_lampStyles.vec();
        // Later styles move up, so with an empty second entry the third style gets index 1. This
        // has to precede the choice of the default, which takes entry 0.
        v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
        m_defaultStyle = FindStatusStyle(0);
    }
    // These colours follow the lamp styles in the record; the label styles are not stored.
    SerializeValue(ar, m_dotGrid);
    SerializeValue(ar, m_dotLit);
    SerializeValue(ar, m_dotUnlit);
}
