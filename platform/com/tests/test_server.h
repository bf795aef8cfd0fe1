#pragma once
// The test server library's classes and its one interface.
#include "platform/com/com.h"

// {6D1C4B0E-3F52-4A8B-9C1D-2E7F80A1B3C4}
constexpr CLSID CLSID_TestServerObject{0x6D1C4B0E, 0x3F52, 0x4A8B, {0x9C, 0x1D, 0x2E, 0x7F, 0x80, 0xA1, 0xB3, 0xC4}};
// {6D1C4B0E-3F52-4A8B-9C1D-2E7F80A1B3C5}
constexpr IID IID_ITestValue{0x6D1C4B0E, 0x3F52, 0x4A8B, {0x9C, 0x1D, 0x2E, 0x7F, 0x80, 0xA1, 0xB3, 0xC5}};
// {6D1C4B0E-3F52-4A8B-9C1D-2E7F80A1B3C6}: the category the server says it implements
constexpr CATID CATID_TestServers{0x6D1C4B0E, 0x3F52, 0x4A8B, {0x9C, 0x1D, 0x2E, 0x7F, 0x80, 0xA1, 0xB3, 0xC6}};

struct ITestValue : IUnknown
{
    // 0x5E12BE12 from an object of the server library
    virtual int Value() = 0;

protected:
    ~ITestValue() = default;
};
