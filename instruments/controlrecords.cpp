/*
 * Reads and writes the stored form of the controls: a common head, then the fields of each class.
 * The same Serialize calls serve both directions, so their order is the file format; moving or
 * inserting one makes existing layouts unreadable. Ranges are checked right after the values are
 * read. CreateControlRecord turns a type code into the record whose SerializeFields adds the right
 * fields.
 */
#include "instruments/controlrecords.h"

#include "instruments/displayrecords.h"
#include "instruments/hotlabelinfo.h"
#include "instruments/interactiverecords.h"

void SerializeHotspotCommon(CArchive& ar, RECT& rect, LONG& id, DWORD& flags)
{
    if (ar.IsStoring()) {
        ar << rect << id << flags;
        return;
    }
    ar >> rect >> id;
    CheckStoredRect(ar, rect);
    DWORD stored;
    ar >> stored;
    // Flags 0x50010003 loaded with a stored 0x00020008 become 0x50010008: the high half of the
    // stored word is dropped.
    flags = (flags & 0xFFFF0000u) | (stored & 0xFFFFu);
}

void Seg7Fields::Serialize(CArchive& ar)
{
    SerializeValue(ar, digits);
    CheckStoredRange(ar, digits, 0, kMaxSeg7Digits);
}

void DigSeg7Fields::Serialize(CArchive& ar)
{
    SerializeValue(ar, mode);
    SerializeValue(ar, radix);
}

void ButtonFields::Serialize(CArchive& ar)
{
    SerializeValue(ar, symbol);
    SerializeValue(ar, notifyOnPress);
    SerializeValue(ar, text);
    SerializeValue(ar, autoRepeat);
    SerializeValue(ar, firstDelay);
    SerializeValue(ar, minDelay);
    SerializeValue(ar, decrement);
}

void ToolButtonFields::Serialize(CArchive& ar)
{
    SerializeValue(ar, imageId);
    SerializeValue(ar, imageIndex);
}

void StatusFields::Serialize(CArchive& ar, std::unique_ptr<CHotStatusInfo>& own)
{
    SerializeValue(ar, styleIndex);
    // The flag must come before the style, as it alone tells a reader whether a style follows.
    SerializeValue(ar, ownStyle);
    // only the flag value 1 is followed by a style of the lamp's own
    if (ownStyle != 1) return;
    if (!own) own = std::make_unique<CHotStatusInfo>();
    own->Serialize(ar);
}

LabelFields::LabelFields() : font(CHotLabelInfo::DefaultFont()) {}

void LabelFields::Serialize(CArchive& ar)
{
    SerializeFont(ar, font);
    SerializeValue(ar, colour);
    SerializeValue(ar, text);
    // layouts store white for "the skin's colour"
    if (ar.IsLoading() && colour == 0x00FFFFFF) colour = kSkinColour;
}

void FrameFields::Serialize(CArchive& ar)
{
    SerializeValue(ar, style);
    SerializeValue(ar, cornerRadius);
    SerializeValue(ar, borderWidth);
    // Negative values are accepted down to the same magnitude as positive ones.
    CheckStoredRange(ar, cornerRadius, -kMaxCoordinate, kMaxCoordinate);
    CheckStoredRange(ar, borderWidth, -kMaxStrokeWidth, kMaxStrokeWidth);
    SerializePen(ar, pen);
    SerializeValue(ar, fillInside);
    SerializeValue(ar, fillColour);
}

TextFields::TextFields() : font(MakeFont(u"Arial", -24, 0)) {}

void TextFields::Serialize(CArchive& ar)
{
    SerializeFont(ar, font);
    SerializeValue(ar, background);
    SerializeValue(ar, textColour);
    SerializeValue(ar, text);
    SerializeValue(ar, alignment);
}

CControlRecord::CControlRecord(const HotTypeInfo& type)
    : m_id(type.defaultId), m_flags(type.defaultFlags), m_type(type.code)
{
}

void CControlRecord::Serialize(CArchive& ar)
{
    // The head comes first for all types; derived records extend SerializeFields and leave this
    // method alone.
    SerializeHotspotCommon(ar, m_rect, m_id, m_flags);
    SerializeFields(ar);
}

std::unique_ptr<CControlRecord> CreateControlRecord(DWORD type)
{
    const HotTypeInfo* t = FindHotType(type);
    if (!t || !t->readable) return nullptr;
    // The interactive and display families are asked first; the switch handles the types that both
    // decline.
    if (auto r = CreateInteractiveRecord(*t)) return r;
    if (auto display = CreateDisplayRecord(*t)) return display;
    switch (type) {
    case kHotLabel: return std::make_unique<CLabelRecord>(*t);
    case kHotStatus: return std::make_unique<CStatusRecord>(*t);
    case kHotText: return std::make_unique<CTextRecord>(*t);
    case kHotSeg7: return std::make_unique<CSeg7Record>(*t);
    case kHotDigSeg7: return std::make_unique<CDigSeg7Record>(*t);
    // Both button types have the same stored fields and differ only in the type information passed
    // in.
    case kHotButton:
    case kHotUpDown: return std::make_unique<CButtonRecord>(*t);
    case kHotToolButton: return std::make_unique<CToolButtonRecord>(*t);
    case kHotFrame: return std::make_unique<CFrameRecord>(*t);
    // This type stores nothing beyond the common head, so the base record is enough.
    case kHotValueDisplay: return std::make_unique<CControlRecord>(*t);
    default: return nullptr;
    }
}
