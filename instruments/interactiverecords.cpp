/*
 * Moves the extra fields of the interactive controls to and from an archive, and picks the record
 * class for a type code. One sequence of calls serves both loading and storing, so its order is
 * the stored format.
 */
#include "instruments/interactiverecords.h"

void PowerButtonFields::Serialize(CArchive& ar, DWORD flags, std::unique_ptr<PowerIndicatorRecord>& own)
{
    SerializeValue(ar, style);
    SerializeValue(ar, state);
    // The flag alone decides whether an indicator is in the stream; without it, a record already
    // held in own is left untouched.
    if (!(flags & kHotOwnIndicator)) return;
    if (!own) own = std::make_unique<PowerIndicatorRecord>();
    own->Serialize(ar);
}

HyperlinkFields::HyperlinkFields() : font(MakeFont(u"Tahoma", -9, 0)) {}

void HyperlinkFields::Serialize(CArchive& ar)
{
    SerializeFont(ar, font);
    SerializeValue(ar, text);
}

void BitmapKnobFields::Serialize(CArchive& ar)
{
    SerializeValue(ar, bitmapId);
    SerializeValue(ar, frames);
    SerializeValue(ar, frame);
}

void SerializeTabControlFields(CArchive& ar, CHotTabItemArray& tabs)
{
    DWORD version = 1;
    SerializeValue(ar, version);
    SerializeTabItems(ar, tabs);
}

std::unique_ptr<CControlRecord> CreateInteractiveRecord(const HotTypeInfo& t)
{
    switch (t.code) {
    case kHotPowerButton: return std::make_unique<CPowerButtonRecord>(t);
    // Both store just the on state, so they share a class.
    case kHotCheck:
    case kHotRadio: return std::make_unique<CToggleRecord>(t);
    case kHotHyperlink: return std::make_unique<CHyperlinkRecord>(t);
    case kHotBitmapKnob: return std::make_unique<CBitmapKnobRecord>(t);
    // The plain knob adds no fields to the base record.
    case kHotKnob: return std::make_unique<CControlRecord>(t);
    case kHotMenu: return std::make_unique<CMenuRecord>(t);
    case kHotTabControl: return std::make_unique<CTabControlRecord>(t);
    default: return nullptr;
    }
}
