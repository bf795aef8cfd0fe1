/*
 * Polls a multimeter and turns its binary or text replies into a display string, a mode, a unit
 * and an overload flag. Each read method sends a request, waits for a reply of fixed length, then
 * takes the parameter lock and runs its own decoder, which writes the shared members. GetReading
 * copies those members under the same lock. The decoders do not lock, so a caller has to hold the
 * lock already.
 */
#include "hardware/metrahit.h"

#include "framework/values.h"
#include "hardware/verface.h"
#include "platform/mfc/archive.h"

#include <charconv>
#include <limits>
#include <cstdio>
#include <string>

namespace {

constexpr BYTE opValue = 80;
// Used by both ReadStatus and ReadDisplay. The first reply byte tells the layouts apart: 8 or 9
// for DecodeStatus, 13 for DecodeDisplay.
constexpr BYTE opDisplay = 81;
constexpr BYTE opText = 84;

// Indexed by the meter's mode number. The mode field has six bits and can reach 63, so lookups go
// through GetModeName, which returns an empty string from 34 up.
const char16_t* const kModeNames[34] = {
    u"-",        u"V DC",     u"V(AC+DC)", u"V AC",   u"mA DC",          u"mA (AC+DC)",  u"A DC",  u"A (AC+DC)",
    u"Ohm",      u"Farad",    u"dB",       u"Hz (AC+DC)", u"Hz (AC)",    u"-",           u"-",     u"Diode",
    u"Diode + buzzer", u"Ohm + buzzer", u"Temp", u"-", u"-",              u"",            u"",      u"",
    u"Counter",  u"Events (AC+DC)", u"Events (AC)", u"", u"",             u"",            u"ON",    u"Timer",
    u"",         u"",
};

// One digit byte of a display frame as the meter shows it.
char16_t DisplayChar(BYTE b, bool& overload)
{
    // The three special characters follow '9' in ASCII, so they stand for the digit values 10, 11
    // and 12. The overload flag is set here but not cleared; the decoders reset it before the
    // first digit.
    switch (b) {
    case ':':
        overload = true;
        return u'L';
    case ';':
        return u' ';
    case '<':
        return u'-';
    default:
        return static_cast<char16_t>(b);
    }
}

}  // namespace

CMetraHit::CMetraHit(CVerface* iface) : CVerDevice(iface) {}

void CMetraHit::Request(std::initializer_list<BYTE> bytes, BYTE* reply, UINT n)
{
    StreamHandle s = GetStream();
    s->Write(bytes.begin(), static_cast<UINT>(bytes.size()));
    s->Read(reply, n);
}

bool CMetraHit::ReadValue()
{
    BYTE v[9];
    Request({opValue}, v, sizeof v);
    // The lock is taken after the exchange with the meter, so GetReading does not wait behind a
    // slow reply.
    CSingleLock l(&m_params.GetLock(), true);
    return DecodeValue(v);
}

bool CMetraHit::ReadStatus()
{
    BYTE b[10];
    Request({opDisplay}, b, sizeof b);
    CSingleLock l(&m_params.GetLock(), true);
    return DecodeStatus(b);
}

bool CMetraHit::ReadDisplay()
{
    BYTE b[10];
    Request({opDisplay}, b, sizeof b);
    CSingleLock l(&m_params.GetLock(), true);
    return DecodeDisplay(b);
}

bool CMetraHit::ReadText()
{
    BYTE t[30];
    Request({opText, 4}, t, sizeof t);
    CSingleLock l(&m_params.GetLock(), true);
    return DecodeText(t);
}

// Copies everything under one lock, so the number, unit and mode come from the same decoded state.
CMetraHit::Reading CMetraHit::GetReading()
{
    CSingleLock l(&m_params.GetLock(), true);
    return Reading{m_display, m_modeText, m_unitText, m_overload, m_kind};
}

// Empties the three strings; the value, kind and overload flag keep their last state.
void CMetraHit::ClearTexts()
{
    CSingleLock l(&m_params.GetLock(), true);
    m_display.Empty();
    m_modeText.Empty();
    m_unitText.Empty();
}

CString CMetraHit::GetModeName(int mode) { return mode >= 0 && mode < 34 ? CString(kModeNames[mode]) : CString(); }

// Combines the mode with the range r: mode 4 with range 1 gives microamperes, with range 3 mA. A
// pair without a unit gives an empty string.
CString CMetraHit::GetUnit(int mode, int r)
{
    switch (mode) {
    case 1: case 2: case 3: case 26:
        return r == 0 ? u"mV" : r <= 4 ? u"V" : u"";
    case 4: case 5:
        return r == 1 ? u"\u00B5A" : (r == 3 || r == 5 || r == 7) ? u"mA" : u"";
    case 6: case 7:
        return u"A";
    case 8: case 17:
        return r == 0 ? u"Ohm" : r <= 3 ? u"kOhm" : r <= 5 ? u"MOhm" : u"";
    case 9:
        return r <= 2 ? u"nF" : u"\u00B5F";
    case 12:
        return r == 0 ? u"Hz" : (r == 1 || r == 3) ? u"kHz" : u"";
    case 15: case 16:
        return r == 1 ? u"V" : u"";
    case 30:
        return u"Hz";
    default:
        return u"";
    }
}

// Layout of the nine bytes: v[0] is zero for no reading, v[1] holds the mode in its low six bits,
// v[2] holds the range in three bits and the sign in bit 3, and v[3] to v[8] hold one digit each,
// lowest first. With no reading the value, kind and status are zeroed but the texts stay as they
// were.
bool CMetraHit::DecodeValue(const BYTE v[9])
{
    m_value = 0;
    m_kind = 0;
    m_status = 0;
    m_valid = v[0] != 0;
    if (!m_valid) return false;
    const int mode = v[1] & 0x3F, r = v[2] & 7;
    m_mode = static_cast<BYTE>(mode);
    m_range = static_cast<BYTE>(r);
    // p is the slot that takes the decimal point, and cut overrides the display length; -1 means
    // no point and the default length.
    int p = -1, cut = -1;
    // Picks entry number r from the list. The range is masked to 0..7 and each list has eight
    // entries, so one is always found.
    auto pick = [&](std::initializer_list<int> slots) {
        int i = 0;
        for (int s : slots) {
            if (i++ == r) p = s;
        }
    };
    switch (mode) {
    case 1: case 2: case 3:
        pick({4, 2, 3, 4, 5, -1, -1, -1});
        m_kind = mode == 1 ? 1 : 0;
        break;
    case 4: case 5:
        pick({-1, 4, -1, 2, -1, 3, -1, 4});
        m_kind = 7;
        break;
    case 6: case 7:
        pick({-1, 2, 3, -1, -1, -1, -1, -1});
        m_kind = 8;
        break;
    case 8: case 17:
        pick({4, 2, 3, 4, 2, 3, -1, -1});
        m_kind = 3;
        break;
    case 9:
        pick({2, 3, 4, 2, 3, 4, -1, -1});
        cut = r == 6 ? 5 : 6;
        m_kind = 6;
        break;
    case 10:
        pick({-1, -1, 4, -1, -1, -1, -1, -1});
        break;
    case 12:
        pick({4, 2, -1, 4, -1, -1, -1, -1});
        break;
    case 15: case 16:
        pick({-1, 2, -1, -1, -1, -1, -1, -1});
        m_kind = 4;
        break;
    case 18:
        m_kind = 5;
        break;
    case 30:
        // The texts are still filled in for this mode, although the method returns false at its
        // end.
        m_valid = false;
        m_kind = 4;
        break;
    case 31:
        m_kind = 2;
        break;
    default:
        break;
    }

    // built in a scratch buffer: with a point, the six digits reach slot 7 before the cut
    char16_t slots[16] = {u' '};
    // Slot 0 is kept for the sign, so the digits begin at 1.
    int next = 1;
    bool point = false;
    long long value = 0;
    // Goes from the highest digit down. With mode 1, range 1 and the digits 123456, p is 2: the 1
    // goes to slot 1, the point to slot 2 and the rest to slots 3 to 7. The length of 7 then drops
    // the last digit, leaving " 1.2345" before the kDisplayLength limit is applied.
    for (int k = 8; k >= 3; --k) {
        const int nibble = v[k] & 0x0F;
        // A nibble above 9 is no decimal digit; bit 0x20 records it and becomes the overload flag.
        if (nibble > 9) m_status |= 0x20;
        slots[next++] = static_cast<char16_t>(u'0' + nibble);
        value = value * 10 + nibble;
        if (next == p) {
            slots[next++] = u'.';
            point = true;
        }
    }
    // The stored value is the digits times ten, whatever the point's position: 123456 becomes
    // 1234560.
    value *= 10;
    if (v[2] & 8) {
        value = -value;
        slots[0] = u'-';
    }
    // Overload replaces the number by the largest LONG, even when the sign bit is set.
    m_value = (m_status & 0x20) ? std::numeric_limits<LONG>::max() : static_cast<LONG>(value);
    int length = next;
    // Without a point the sign and five digits are kept; with one, the point takes a seventh
    // place.
    length = std::min(length, cut >= 0 ? cut : (point ? 7 : 6));
    m_display = CString(std::u16string(slots, static_cast<size_t>(std::min(length, kDisplayLength))));
    m_modeText = GetModeName(mode);
    m_unitText = GetUnit(mode, r);
    m_overload = (m_status & 0x20) != 0;
    return m_valid;
}

bool CMetraHit::DecodeDisplay(const BYTE b[10])
{
    // 255 marks a reply without a reading. Any other first byte but 13 is refused as well, yet
    // leaves m_valid true and the texts unchanged.
    m_valid = b[0] != 255;
    if (!m_valid || b[0] != 13) return false;
    const int f = b[1] & 0x0F;
    // Packs two three-bit fields into one byte: b[3] = 5 and b[2] = 3 give 0x53.
    m_status = static_cast<BYTE>(((b[3] & 7) << 4) | (b[2] & 7));
    const int r = b[4] & 7;
    static const char16_t* const modes[16] = {u"", u"AC", u"AC+DC", u"DC", u"", u"Diode", u"", u"", u"DC", u"DC", u"AC+DC", u"AC+DC", u"", u"", u"Events", u"-"};
    m_modeText = modes[f];
    const bool amps = f == 9 || f == 11;
    // The point's slot for each range, with -1 for none. Functions 9 and 11 have the point
    // elsewhere in the first two ranges, function 4 in the fifth.
    const int slotsByRange[8] = {amps ? 2 : 4, amps ? 3 : 2, 3, 4, f == 4 ? 2 : 5, 3, -1, -1};
    const int p = slotsByRange[r];
    m_overload = false;
    if (b[1] == 0x30) {
        m_display = u" ---- ";
        m_unitText.Empty();
    } else {
        char16_t slots[8] = {b[4] & 8 ? u'-' : u'+', u' ', u' ', u' ', u' ', u' ', u' ', 0};
        int pos = 6;
        // Fills from the right, because b[5] is the lowest digit. With p = 4 and the digits 5, 4,
        // 3, 2, 1 in b[5] to b[9], slots 6 and 5 take 5 and 4, slot 4 the point and slots 3 to 1
        // the rest, which reads "+123.45". Without a point slot 1 stays blank.
        for (int k = 5; k <= 9 && pos >= 1; ++k) {
            if (pos == p) slots[pos--] = u'.';
            if (pos < 1) break;
            slots[pos--] = DisplayChar(b[k], m_overload);
        }
        m_display = CString(std::u16string(slots, 7));
        switch (f) {
        case 1: case 2: case 3: case 14:
            m_unitText = r == 0 ? u"mV" : u"V";
            break;
        case 4:
            m_unitText = r == 0 ? u"Ohm" : (r == 4 || r == 5) ? u"MOhm" : u"kOhm";
            break;
        case 6:
            m_unitText = u"\u00B0C";
            break;
        case 7:
            m_unitText = r < 3 ? u"nF" : u"\u00B5F";
            break;
        case 8: case 10:
            m_unitText = r == 0 ? u"\u00B5A" : u"mA";
            break;
        case 9: case 11:
            m_unitText = u"A";
            break;
        case 12:
            m_unitText = r == 3 ? u"kHz" : u"Hz";
            break;
        case 13:
            m_unitText = u"dB";
            break;
        default:
            m_unitText.Empty();
            break;
        }
    }
    // This numbering is not the one DecodeValue uses: DC volts are 2 here and 1 there.
    static const int kinds[16] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 8, 9, 1, 0, 2, 3};
    m_kind = kinds[f];
    return true;
}

// Decodes the shorter display with four digits in b[6] to b[9]. In b[4] the low two bits place the
// point, bit 2 is the sign and bit 3 selects AC for the current functions 14 and 15.
bool CMetraHit::DecodeStatus(const BYTE b[10])
{
    m_valid = b[0] != 255;
    if (b[0] != 8 && b[0] != 9) return false;
    const int f = b[1] & 0x0F, d = b[4];
    // A slot of 5 puts the point behind the last digit, as in " 1234.", while 2 gives " 1.234".
    const int slotsByD[4] = {(f == 9 || f == 14) ? 4 : 5, 2, 3, 4};
    const int p = slotsByD[d & 3];
    m_overload = false;
    char16_t slots[7] = {d & 4 ? u'-' : u' ', u' ', u' ', u' ', u' ', u' ', 0};
    if (b[1] == 0x30) {
        m_display = u" ---- ";
        m_unitText.Empty();
        m_modeText.Empty();
    } else {
        int pos = 5;
        for (int k = 6; k <= 9 && pos >= 1; ++k) {
            if (pos == p) slots[pos--] = u'.';
            if (pos < 1) break;
            slots[pos--] = DisplayChar(b[k], m_overload);
        }
        m_display = CString(std::u16string(slots, 6));
        static const char16_t* const units[16] = {u"", u"mV", u"V", u"V", u"V", u"Hz", u"kHz", u"%", u"V", u"Ohm", u"kOhm", u"MOhm", u"nF", u"\u00B5F", u"mA", u"A"};
        // this family shows the masculine ordinal sign, not the degree sign
        if ((d & 3) == 0 && f == 9)
            m_unitText = u"\u00BAC";
        else if ((d & 3) == 0 && f == 14)
            m_unitText = u"\u00B5A";
        else
            m_unitText = units[f];
        switch (f) {
        case 3:
            m_modeText = u"ACDC";
            break;
        case 4:
            m_modeText = u"AC";
            break;
        case 14: case 15:
            m_modeText = d & 8 ? u"AC" : u"DC";
            break;
        case 1: case 2: case 8:
            m_modeText = u"DC";
            break;
        default:
            m_modeText.Empty();
            break;
        }
    }
    static const int kinds[16] = {2, 1, 1, 1, 0, 2, 2, 2, 4, 3, 3, 3, 2, 2, 5, 6};
    m_kind = kinds[f];
    return true;
}

// Expects a kind digit from 0 to 8, CR and LF, then a number, a comma and a mode word, such as
// "1.234,VDC". m_valid stays false until the whole reply has been understood, though a late
// failure can leave a new kind and mode text behind.
bool CMetraHit::DecodeText(const BYTE t[30])
{
    m_valid = false;
    if (t[0] < '0' || t[0] > '8' || t[1] != '\r' || t[2] != '\n') return false;
    m_kind = t[0] - '0';
    // Kinds 2 and 6 are shown as dashes without looking at the rest, so they need no comma.
    if (t[0] == '2' || t[0] == '6') {
        m_display = u" ---- ";
        m_unitText.Empty();
        m_modeText.Empty();
        m_valid = true;
        return true;
    }
    // The length is given explicitly because the reply need not end in a zero byte; the word is
    // cut at the first CR or zero further down.
    const std::string rest(reinterpret_cast<const char*>(t + 3), 27);
    const size_t comma = rest.find(',');
    if (comma == std::string::npos) return false;
    const std::string valueText = rest.substr(0, comma);
    std::string word = rest.substr(comma + 1);
    const size_t end = word.find_first_of("\r");
    if (end != std::string::npos) word.resize(end);
    if (const size_t zero = word.find('\0'); zero != std::string::npos) word.resize(zero);
    m_modeText = CString::FromUtf8(word.c_str());
    std::u16string pattern;
    if (word == "VAC" || word == "VDC" || word == "DIO") pattern = u"%V";
    else if (word == "FREQ_VAC") pattern = u"%Hz";
    else if (word == "RES" || word == "BUZ") pattern = u"%Ohm";
    else if (word == "TEMP_C") pattern = u"\u00B0C";
    else if (word == "TEMP_F") pattern = u"\u00B0F";
    else if (word == "IAC" || word == "IDC") pattern = u"%A";
    // Puts the prefix in place of the percent sign, so "%V" with 'm' gives "mV". Patterns without
    // that sign, such as the temperatures, come back unchanged.
    auto unit = [&](char16_t prefix) {
        std::u16string u = pattern;
        if (!u.empty() && u[0] == u'%') u[0] = prefix;
        return CString(u);
    };
    // This number stands for a reading out of range; it is compared as text and shown as 0L with a
    // blank prefix.
    if (valueText == "1E+38" || valueText == "-1E+38") {
        m_display = valueText[0] == '-' ? u" -0L  " : u"  0L  ";
        m_unitText = unit(u' ');
    } else {
        // English notation whatever the locale
        double v = 0;
        const char* first = valueText.data();
        while (first < valueText.data() + valueText.size() && *first == ' ') ++first;
        // std::from_chars accepts neither leading spaces nor a plus sign, so both are skipped
        // first. Reading *first at the end is fine, since a std::string ends in a zero character.
        if (*first == '+') ++first;
        const auto [ptr, ec] = std::from_chars(first, valueText.data() + valueText.size(), v);
        if (ec != std::errc()) return false;
        const int exponent = ScaleToEngineering(v);
        char text[64];
        // Both formats pad to seven characters and reserve a place for the sign: 1.234 gives "
        // 1.234" and 12.5 gives "  12.50".
        std::snprintf(text, sizeof text, v < 10 ? "% 7.3lf" : "% 7.2lf", v);
        text[kDisplayLength] = 0;
        m_display = CString::FromUtf8(text);
        m_unitText = unit(GetSiPrefix(exponent));
    }
    m_valid = true;
    return true;
}

void CMetraHit::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << DWORD(1);
        return;
    }
    // The version is read but not compared with anything; reading it moves the archive past this
    // object's data for whatever follows.
    DWORD version;
    ar >> version;
}
