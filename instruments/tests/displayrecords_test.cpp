// The records of the display controls: their bytes, their reading back, and what the reader
// refuses.
#include "instruments/displayrecords.h"
#include "instruments/layoutreader.h"
#include "instruments/tests/bytes.h"
#include "platform/mfc/exceptions.h"
#include "platform/resources/resources.h"
#include "resources/vitest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

// Appends the eight bytes of a double as two 32-bit halves, low half first. It returns the buffer
// so that calls can be nested, and the innermost call writes first: F64(F64(b, 0.0), 1.0) stores 0
// and then 1.
Bytes& F64(Bytes& b, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return b.u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
}

// The meter's record with every field at its default, written field by field, up to the value.
Bytes MeterRecordUpToMultiplier()
{
    Bytes b;
    b.rect(10, 20, 210, 220).i32(-1).u32(0x80007);
    b.u32s({0xFF808080, 0xFFFFFFFF, 0x64000080, 0x80A6CAF0, 0xFF000000}).u8(1);
    F64(F64(F64(b, 0.0), 150.0), 10.0).u32(4).u32(0).u8(0);
    F64(F64(b, 50.0), 100.0).u32(0xFFFFFF00).u8(0);
    F64(F64(b, 0.0), 0.0).u32(0xFFFF0000);
    // The two angles are in radians, pi / 6 and 11 pi / 6, that is 30 and 330 degrees.
    F64(F64(b, 0.5235987755982988), 5.759586531581287).u32s({5, 90, 7, 0xFFFF0000});
    b.font(-10, 0, 0, 0, 0, {0, 0, 0, 1, 4, 2, 0, 0}, u"Courier New").str(u"").str(u"[ ]").u8(1).u32(0xBEC0C0C0);
    F64(F64(b, 0.0), 1.0);
    // The extension mark is left out so that each caller can append its own: 0 for none, or a
    // nonzero mark followed by two sizes.
    return b;
}


TEST(DisplayRecords, AnalogMeterRecordAlwaysEndsWithItsExtension)
{
    const HotTypeInfo& type = *FindHotType(kHotAnalogMeter);
    Bytes full = MeterRecordUpToMultiplier();
    full.u32(1).u32(30).u32(20);

    // Only the rectangle is set, so equality with the hand-written bytes proves every other
    // default as well as the order of the fields.
    CAnalogMeterRecord stored(type);
    stored.m_rect = RECT{10, 20, 210, 220};
    EXPECT_EQ(Store(stored), full.b);

    // an old record without the extension loads the default pivot and cap and is stored with them
    Bytes old = MeterRecordUpToMultiplier();
    // Mark 0 ends the record. The pivot and cap keep the 30 and 20 given by the constructor, and
    // storing then writes mark 1 and both sizes, eight bytes more than were read.
    old.u32(0);
    LoadArchive la(old.b);
    CAnalogMeterRecord loaded(type);
    loaded.Serialize(la.ar);
    // An empty buffer shows that the reader did not leave part of the record behind, which would
    // shift whatever record came next.
    EXPECT_TRUE(la.ar.IsBufferEmpty());
    EXPECT_EQ(loaded.m_fields.pivotDiameter, 30u);
    EXPECT_EQ(loaded.m_fields.capSize, 20u);
    EXPECT_EQ(Store(loaded), full.b);

    Bytes other = MeterRecordUpToMultiplier();
    // A mark other than 1 also announces the two sizes. Values unlike the defaults prove that they
    // were really read.
    other.u32(3).u32(44).u32(12);
    LoadArchive lb(other.b);
    CAnalogMeterRecord three(type);
    three.Serialize(lb.ar);
    EXPECT_EQ(three.m_fields.pivotDiameter, 44u);
    EXPECT_EQ(three.m_fields.capSize, 12u);
}

TEST(DisplayRecords, EveryRecordOfTheTestFaceIsStoredAgainByteForByte)
{
    HMODULE module = RegisterInstrumentTestResources();
    HRSRC res = FindResource(module, MAKEINTRESOURCE(10999), MAKEINTRESOURCE(kLayoutResourceType));
    ASSERT_NE(res, nullptr);
    auto span = ResourceBytes(module, res);
    const std::vector<BYTE> bytes(span.begin(), span.end());
    LoadArchive la(bytes);
    LayoutDocument doc;
    // The reading has to stop at the end record; any other stop would mean that only part of the
    // face was loaded, and the comparison below would say little.
    ASSERT_EQ(LoadLayoutDocument(la.ar, doc), LayoutStop::EndRecord);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        doc.Store(ar);
        // Closing the archive flushes what it still buffers, so it must happen before the file's
        // bytes are compared.
        ar.Close();
    }
    // Storing always writes a meter's extension, so a face containing a meter record without one
    // could not pass this comparison.
    EXPECT_EQ(file.GetBytes(), bytes);
}

// Reads a record from the bytes: it loads, or its reader refuses it with the format error.
template <class Record>
void ExpectRead(Record& r, const Bytes& b, bool loads)
{
    LoadArchive la(b.b);
    if (loads) {
        EXPECT_NO_THROW(r.Serialize(la.ar));
        return;
    }
    try {
        r.Serialize(la.ar);
        ADD_FAILURE() << "loaded";
    } catch (const CArchiveException& e) {
        // Running out of bytes raises the same exception class with another cause. Checking the
        // cause makes sure that the reader refused the values and did not merely find the record
        // too short.
        EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    }
}

TEST(DisplayRecords, TheDotMatrixReaderRefusesWhatItsBufferCannotHold)
{
    struct Case
    {
        LONG columns, rows, dot;
        bool ok;
    };
    // The accepted sizes have 1 to 128 columns, rows in multiples of 8 up to 64, and dots of 1 to
    // 16 pixels. So 12 rows fail for not being a multiple of 8, and 72 for passing 64.
    const Case cases[] = {{128, 64, 3, true}, {1, 8, 1, true},    {0, 8, 3, false},  {129, 8, 3, false},
                          {32, 7, 3, false},  {32, 72, 3, false}, {32, 12, 3, false}, {32, 8, 0, false},
                          {128, 64, 16, true}, {32, 8, 17, false}, {128, 64, 256, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows << " dot " << c.dot);
        Bytes b;
        b.rect(0, 0, 10, 10).i32(0).u32(1).i32(c.columns).i32(c.rows).i32(c.dot).u32s({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
        CLcdRecord r(*FindHotType(kHotLCD));
        ExpectRead(r, b, c.ok);
    }
}

TEST(DisplayRecords, TheCharacterMatrixReaderRefusesSizesItCannotDraw)
{
    struct Case
    {
        LONG dot, gap, rows, columns;
        bool ok;
    };
    // The limits are 1 to 16 for the dot, 0 to 64 for the gap, 1 to 64 rows and at most 128
    // columns. Each refused case breaks just one of them, so no check can hide behind another. The
    // huge row count would overflow an int once multiplied by a cell height.
    const Case cases[] = {{3, 0, 3, 10, true},  {16, 64, 64, 128, true}, {1, 0, 1, 1, true},
                          {0, 0, 3, 10, false}, {17, 0, 3, 10, false},   {256, 0, 3, 10, false},
                          {3, -1, 3, 10, false}, {3, 65, 3, 10, false},  {3, 0, 0, 10, false},
                          {3, 0, 65, 10, false}, {3, 0, 3, 129, false},  {3, 0, 0x7FFFFFFF, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dot " << c.dot << " gap " << c.gap << " " << c.rows << " x " << c.columns);
        Bytes b;
        b.rect(0, 0, 10, 10).i32(0).u32(1).u32(1).i32(c.dot).u32s({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
        // The dot size is stored before the three colours, but gap, rows and columns come after
        // them, in an order different from the one in the case table.
        b.i32(c.gap).i32(c.rows).i32(c.columns);
        CLcdMatrixRecord r(*FindHotType(kHotLcdMatrix));
        ExpectRead(r, b, c.ok);
    }
}

TEST(DisplayRecords, TheAnalogMeterReaderRefusesValuesThatAreNoNumbersAndPercentsAbove100)
{
    // These are static so that the lambdas below can use them without a capture; a lambda with a
    // capture would not convert to the function pointer type Change.
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    using Change = void (*)(AnalogMeterFields&);
    struct Case
    {
        const char* what;
        Change change;
        bool ok;
    };
    // Each refused case changes one field of an otherwise default record. The percent limit is
    // inclusive, so 100 loads and 101 does not.
    const Case cases[] = {
        {"defaults", [](AnalogMeterFields&) {}, true},
        {"percents at 100", [](AnalogMeterFields& f) { f.tickLengthPercent = f.needleLengthPercent = f.needleWidthPercent = 100; }, true},
        // a meter without a scale to draw is still read: it draws no scale
        {"no span", [](AnalogMeterFields& f) { f.maximum = f.minimum; }, true},
        {"start angle NaN", [](AnalogMeterFields& f) { f.startAngle = nan; }, false},
        {"end angle infinite", [](AnalogMeterFields& f) { f.endAngle = inf; }, false},
        {"maximum infinite", [](AnalogMeterFields& f) { f.maximum = inf; }, false},
        {"minimum NaN", [](AnalogMeterFields& f) { f.minimum = nan; }, false},
        {"step NaN", [](AnalogMeterFields& f) { f.majorStep = nan; }, false},
        {"range 1 NaN", [](AnalogMeterFields& f) { f.range1From = nan; }, false},
        {"range 2 infinite", [](AnalogMeterFields& f) { f.range2To = -inf; }, false},
        {"value NaN", [](AnalogMeterFields& f) { f.value = nan; }, false},
        {"multiplier infinite", [](AnalogMeterFields& f) { f.multiplier = inf; }, false},
        {"tick length 4294967295 %", [](AnalogMeterFields& f) { f.tickLengthPercent = 4294967295u; }, false},
        {"needle length 101 %", [](AnalogMeterFields& f) { f.needleLengthPercent = 101; }, false},
        {"needle width 101 %", [](AnalogMeterFields& f) { f.needleWidthPercent = 101; }, false},
    };
    const HotTypeInfo& type = *FindHotType(kHotAnalogMeter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAnalogMeterRecord stored(type);
        c.change(stored.m_fields);
        Bytes b;
        // The writer stores even a NaN without complaint, which lets the test produce the bad
        // bytes with it; the refusal is left to the reader.
        b.b = Store(stored);
        CAnalogMeterRecord r(type);
        ExpectRead(r, b, c.ok);
    }
}

TEST(DisplayRecords, AnEmbeddedPictureLongerThanItsRecordEndsTheReading)
{
    Bytes b;
    // The picture claims 0x7FFFFFF0 bytes, but only four follow.
    b.rect(0, 0, 10, 10).i32(-1).u32(3).u32(0).u32(0x7FFFFFF0).u32(0x4D42);
    LoadArchive la(b.b);
    CBitmapRecord r(*FindHotType(kHotBitmap));
    try {
        r.Serialize(la.ar);
        ADD_FAILURE() << "loaded";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    // The capacity shows that the reader did not allocate the claimed size up front, nearly 2 GB,
    // before noticing that the data ends.
    EXPECT_LT(r.m_fields.image.capacity(), 1024u);
}

}  // namespace
