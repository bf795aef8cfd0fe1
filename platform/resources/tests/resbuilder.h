/*
 * Builds the bytes of a .res file in memory for tests. The constructor writes the leading empty
 * entry, and Entry then appends one resource per call to bytes, which a test can parse, cut or
 * save at any point. Block prepares the data for a string resource, to be passed on to Entry.
 */
#pragma once
// Assembles .res bytes field by field, as the file format lays them out, for hand-made fixtures.
#include "platform/win32/types.h"

#include <string>
#include <vector>

struct ResBuilder
{
    std::vector<BYTE> bytes;

    ResBuilder() { Entry(Ord(0), Ord(0), 0, {}); }  // the leading empty entry

    struct Name
    {
        bool ordinal;
        WORD id;
        std::u16string text;
    };
    static Name Ord(WORD id) { return {true, id, {}}; }
    static Name Str(std::u16string s) { return {false, 0, std::move(s)}; }

    // Low byte first, whatever the host's byte order.
    void U16(std::vector<BYTE>& b, WORD v)
    {
        b.push_back(static_cast<BYTE>(v));
        b.push_back(static_cast<BYTE>(v >> 8));
    }
    void U32(std::vector<BYTE>& b, DWORD v)
    {
        U16(b, static_cast<WORD>(v));
        U16(b, static_cast<WORD>(v >> 16));
    }
    void PutName(std::vector<BYTE>& b, const Name& n)
    {
        // A number is marked by 0xFFFF in front of it. Text has no marker and ends with a zero
        // unit.
        if (n.ordinal) {
            U16(b, 0xFFFF);
            U16(b, n.id);
        } else {
            for (char16_t c : n.text) U16(b, c);
            U16(b, 0);
        }
    }

    ResBuilder& Entry(const Name& type, const Name& name, WORD language, std::vector<BYTE> data,
                      WORD memoryFlags = 0x1030, DWORD dataVersion = 0, DWORD version = 0, DWORD characteristics = 0)
    {
        // The header is built apart because its size goes in front of it. That size counts the two
        // size fields as well, hence the + 8.
        std::vector<BYTE> h;
        PutName(h, type);
        PutName(h, name);
        while ((h.size() + 8) % 4) h.push_back(0);
        U32(h, dataVersion);
        U16(h, memoryFlags);
        U16(h, language);
        U32(h, version);
        U32(h, characteristics);
        // The size without padding, which the reader needs to find the true end of the data.
        U32(bytes, static_cast<DWORD>(data.size()));
        U32(bytes, static_cast<DWORD>(h.size() + 8));
        bytes.insert(bytes.end(), h.begin(), h.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        while (bytes.size() % 4) bytes.push_back(0);
        return *this;
    }

    // A string-table block: 16 counted UTF-16 strings.
    static std::vector<BYTE> Block(const std::vector<std::u16string>& strings)
    {
        std::vector<BYTE> b;
        // Needed only to call U16, which is not static. Its own bytes stay unused.
        ResBuilder w;
        for (size_t i = 0; i < 16; ++i) {
            // A short list is filled up with empty strings, and strings past the sixteenth are
            // dropped.
            const std::u16string s = i < strings.size() ? strings[i] : std::u16string();
            w.U16(b, static_cast<WORD>(s.size()));
            for (char16_t c : s) w.U16(b, c);
        }
        return b;
    }
};
