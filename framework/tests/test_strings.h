/*
 * The texts live in one static table because the loader is a plain function without an object, so
 * only one instance may exist at a time: each constructor and destructor empties the table for
 * all.
 */
#pragma once
// Installs a string loader with the given texts for the life of the object.
#include "platform/mfc/cstring.h"

#include <initializer_list>
#include <map>
#include <utility>

class TestStrings
{
public:
    TestStrings(std::initializer_list<std::pair<const UINT, const char16_t*>> texts)
    {
        table().clear();
        for (auto& [id, text] : texts) table()[id] = text;
        CString::SetStringLoader(&Load);
    }
    ~TestStrings()
    {
        CString::SetStringLoader(nullptr);
        table().clear();
    }
    TestStrings(const TestStrings&) = delete;
    TestStrings& operator=(const TestStrings&) = delete;

private:
    static std::map<UINT, CString>& table()
    {
        static std::map<UINT, CString> t;
        return t;
    }
    static BOOL Load(UINT id, CString& out)
    {
        auto it = table().find(id);
        // An unknown id reports failure and leaves out untouched.
        if (it == table().end()) return FALSE;
        out = it->second;
        return TRUE;
    }
};
