/*
 * Fills a CVISkin from its source text through a table that maps each key to a setter. The line
 * loop looks up the key and runs its setter, and a last pass over the same table demands that each
 * key was seen. An entry added to the table is thus both accepted and required. Lamp lines stay
 * outside the table and add one status style each.
 */
#include "tools/vicompile/args.h"

#include <functional>
#include <map>

namespace vic {

void ParseSkin(const std::string& text, CVISkin& skin)
{
    // Styles from an earlier use of the object would otherwise stay in front of or among those
    // added below.
    skin.FreeStyles();
    // a skin gives every field; the font starts empty so that its source spells it out
    FontRecord font;
    using Setter = std::function<void(const Args&)>;
    // The setters hold references to skin and to the local font, so the table must not outlive
    // this call.
    const std::map<std::string, Setter> fields{
        {"gditext", [&](const Args& a) { a.Expect(1), skin.m_gdiText = a.Byte(0) != 0; }},
        {"smoothing", [&](const Args& a) { a.Expect(1), skin.m_smoothingMode = a.Dword(0); }},
        {"compositing", [&](const Args& a) { a.Expect(1), skin.m_compositingQuality = a.Dword(0); }},
        {"texthint", [&](const Args& a) { a.Expect(1), skin.m_textRenderingHint = a.Dword(0); }},
        {"panel", [&](const Args& a) { a.Expect(1), skin.m_panelColour = a.Dword(0); }},
        {"defaulttext", [&](const Args& a) { a.Expect(1), skin.m_defaultTextColour = a.Dword(0); }},
        {"font", [&](const Args& a) { ParseFont(a, font), skin.m_textFont = font; }},
        {"buttons",
         [&](const Args& a) {
             // The check and the loop use the same constant, so the loop reads no argument that
             // was not given.
             a.Expect(CVISkin::kButtonColourCount);
             for (size_t i = 0; i < CVISkin::kButtonColourCount; ++i) skin.m_buttonColours[i] = a.Dword(i);
         }},
        {"corner", [&](const Args& a) { a.Expect(1), skin.m_cornerRadius = a.Long(0); }},
        {"angle", [&](const Args& a) { a.Expect(1), skin.m_gradientAngle = a.Long(0); }},
        {"radio", [&](const Args& a) { a.Expect(1), skin.m_radioDiameter = a.Long(0); }},
        {"radio.checked", [&](const Args& a) { a.Expect(6), skin.m_radioChecked = ParseLook(a, 0); }},
        {"radio.unchecked", [&](const Args& a) { a.Expect(6), skin.m_radioUnchecked = ParseLook(a, 0); }},
        {"check", [&](const Args& a) { a.Expect(1), skin.m_checkSize = a.Long(0); }},
        {"check.checked", [&](const Args& a) { a.Expect(6), skin.m_checkChecked = ParseLook(a, 0); }},
        {"check.unchecked", [&](const Args& a) { a.Expect(6), skin.m_checkUnchecked = ParseLook(a, 0); }},
        {"power",
         [&](const Args& a) {
             // Two widths and heights make 4 values and five looks of six make 30. The looks start
             // at 2, 8, 16, 22 and 28, with the round size at 14 and 15 between them.
             a.Expect(34);
             PowerIndicatorRecord& p = skin.m_power;
             p.rectWidth = a.Long(0);
             p.rectHeight = a.Long(1);
             p.rectOff = ParseLook(a, 2);
             p.rectOn = ParseLook(a, 8);
             p.roundWidth = a.Long(14);
             p.roundHeight = a.Long(15);
             p.roundOff = ParseLook(a, 16);
             p.roundOn = ParseLook(a, 22);
             p.roundAlternate = ParseLook(a, 28);
         }},
        {"arrows",
         [&](const Args& a) {
             a.Expect(2);
             skin.m_arrowOutline = a.Dword(0);
             skin.m_arrowFill = a.Dword(1);
         }},
        {"dotmatrix",
         [&](const Args& a) {
             a.Expect(3);
             skin.m_dotGrid = a.Dword(0);
             skin.m_dotLit = a.Dword(1);
             skin.m_dotUnlit = a.Dword(2);
         }},
    };

    std::map<std::string, int> seen;
    for (const Line& line : Tokenize(text)) {
        Args a(line);
        // Lamps are not counted in seen, so a skin may have several or none.
        if (line.key == "lamp") {
            a.Expect(13);
            auto s = std::make_unique<CHotStatusInfo>();
            s->m_size = a.Long(0);
            s->m_lit = ParseLook(a, 1);
            s->m_unlit = ParseLook(a, 7);
            // Until here the unique_ptr would free the style if a look failed to parse; release()
            // then hands it to the skin.
            skin.AddStatusStyle(s.release());
            continue;
        }
        auto it = fields.find(line.key);
        if (it == fields.end()) a.Fail("unknown skin field");
        if (seen[line.key]++) a.Fail("given twice");
        it->second(a);
    }
    // The map is sorted by key and the first gap throws, so an empty source is refused for 'angle'
    // and further gaps show up one at a time.
    for (const auto& [name, setter] : fields)
        if (!seen.count(name)) throw SourceError(0, "the skin has no '" + name + "'");
}

}  // namespace vic
