/*
 * Checks single resource modules: which language a lookup picks, how names match, the order of
 * enumeration, the reading of string blocks and the loading of files. Most tests assemble .res
 * bytes with ResBuilder, turn them into a handle through adopt and free that handle at the end.
 * The loading test writes its bytes to a temporary folder and reads them back by path. Where the
 * thread's UI language matters, ThreadUi sets it for the length of the test.
 */
#include "platform/resources/module.h"

#include "platform/resources/tests/resbuilder.h"
#include "platform/win32/languages.h"

#include <gtest/gtest.h>

using res::ResName;

namespace {

// Parses the builder's bytes and hands the module over in exchange for a handle, which the test
// then has to free.
HMODULE adopt(const ResBuilder& b)
{
    std::string error;
    auto m = CResourceModule::FromBytes(u"test", b.bytes, error);
    EXPECT_TRUE(m) << error;
    return AdoptResourceModule(std::move(m));
}

// Sets the thread's UI language for a scope. The saved value is a member initialiser, so it is
// read before the constructor body changes the language.
struct ThreadUi
{
    LANGID saved = win32::GetThreadUILanguage();
    explicit ThreadUi(LANGID l) { win32::SetThreadUILanguage(l); }
    ~ThreadUi() { win32::SetThreadUILanguage(saved); }
};

std::vector<BYTE> one(BYTE v) { return {v}; }

}  // namespace

TEST(ResourceModule, FallbackOrderWithoutLanguage)
{
    // One resource in several languages; each round removes the language found last time.
    const struct
    {
        // The last round lists 0x0419 before 0x0411, so picking by file order would fail it.
        std::vector<WORD> present;
        WORD expected;
    } rounds[] = {
        {{0x0407, 0x0007, 0x0000, 0x0409, 0x0411, 0x0419}, 0x0407},  // the thread's UI language
        {{0x0007, 0x0000, 0x0409, 0x0411, 0x0419}, 0x0007},          // its primary language, neutral
        {{0x0000, 0x0409, 0x0411, 0x0419}, 0x0000},                  // neutral
        {{0x0409, 0x0411, 0x0419}, 0x0409},                          // English (United States)
        {{0x0419, 0x0411}, 0x0411},                                  // the lowest id there is
    };
    ThreadUi ui(0x0407);
    for (const auto& r : rounds) {
        ResBuilder b;
        // The data byte is the low half of the language, which is 0x07 for both 0x0407 and 0x0007.
        // That is why the check below compares the entry's language and not its data.
        for (WORD l : r.present) b.Entry(ResBuilder::Ord(10), ResBuilder::Ord(5), l, one(static_cast<BYTE>(l)));
        HMODULE h = adopt(b);
        HRSRC found = FindResource(h, MAKEINTRESOURCE(5), RT_RCDATA);
        ASSERT_TRUE(found);
        EXPECT_EQ(ResourceEntry(found)->language, r.expected);
        FreeResourceModule(h);
    }
}

TEST(ResourceModule, ExactLanguageAndNames)
{
    ResBuilder b;
    b.Entry(ResBuilder::Ord(301), ResBuilder::Str(u"Instruments"), 0x0407, {'d', 'e'});
    b.Entry(ResBuilder::Ord(301), ResBuilder::Str(u"Instruments"), 0x0409, {'e', 'n', '!'});
    b.Entry(ResBuilder::Str(u"SKIN"), ResBuilder::Ord(1), 0, {'s'});
    HMODULE h = adopt(b);

    // The name is stored as "Instruments" and asked for in capitals, so the match ignores case.
    // The German data has two bytes and the English three, so the size already tells which one was
    // found.
    HRSRC r = FindResourceEx(h, MAKEINTRESOURCE(301), u"INSTRUMENTS", 0x0409);
    ASSERT_TRUE(r);
    EXPECT_EQ(SizeofResource(h, r), 3u);
    auto* p = static_cast<const BYTE*>(LockResource(LoadResource(h, r)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 3), "en!");
    EXPECT_FALSE(FindResourceEx(h, MAKEINTRESOURCE(301), u"Instruments", 0x040C));
    EXPECT_FALSE(FindResourceEx(h, MAKEINTRESOURCE(301), u"Instruments", 0));  // 0 is exact too
    // "#1" is read as the number 1, and "skin" finds the type stored as "SKIN".
    EXPECT_TRUE(FindResource(h, u"#1", u"skin"));
    EXPECT_FALSE(FindResource(h, MAKEINTRESOURCE(2), u"skin"));

    // a handle of another module is not taken
    HMODULE other = adopt(ResBuilder());
    // r came from h. Asked through another module, both calls must come back empty instead of
    // reading the data of h.
    EXPECT_EQ(SizeofResource(other, r), 0u);
    EXPECT_FALSE(LoadResource(other, r));
    FreeResourceModule(other);
    FreeResourceModule(h);
    EXPECT_FALSE(FindResource(h, u"#1", u"skin"));  // freed handles are refused
}

TEST(ResourceModule, EnumerationOrder)
{
    ResBuilder b;
    // put in file order that differs from the enumeration order
    b.Entry(ResBuilder::Ord(301), ResBuilder::Ord(20), 0, one(1));
    b.Entry(ResBuilder::Ord(2), ResBuilder::Ord(1), 0, one(1));
    b.Entry(ResBuilder::Str(u"ZETA"), ResBuilder::Ord(1), 0, one(1));
    b.Entry(ResBuilder::Ord(301), ResBuilder::Str(u"beta"), 0x0409, one(1));
    b.Entry(ResBuilder::Ord(301), ResBuilder::Str(u"beta"), 0x0407, one(1));
    b.Entry(ResBuilder::Ord(301), ResBuilder::Str(u"beta"), 0x0000, one(1));
    b.Entry(ResBuilder::Ord(301), ResBuilder::Ord(3), 0, one(1));
    b.Entry(ResBuilder::Ord(301), ResBuilder::Str(u"Alpha"), 0, one(1));
    b.Entry(ResBuilder::Str(u"alpha"), ResBuilder::Ord(1), 0, one(1));
    b.Entry(ResBuilder::Ord(300), ResBuilder::Ord(1), 0, one(1));
    HMODULE h = adopt(b);

    std::vector<std::u16string> seen;
    // A name reaches the callback either as text or as a number carried in the pointer value. The
    // number has to be recognised first, because following it as a pointer would read an invalid
    // address.
    auto label = [](LPCTSTR p) {
        return IS_INTRESOURCE(p) ? u"#" + CString::Formatted(u"%u", unsigned(reinterpret_cast<uintptr_t>(p))).str()
                                 : std::u16string(p);
    };
    // The callbacks capture nothing, so what they need travels through the LONG_PTR argument. Both
    // pointers refer to locals that outlive the enumeration calls.
    struct Ctx
    {
        std::vector<std::u16string>* out;
        decltype(label)* name;
    } ctx{&seen, &label};

    EnumResourceTypes(
        h,
        [](HMODULE, LPCTSTR type, LONG_PTR p) {
            auto* c = reinterpret_cast<Ctx*>(p);
            c->out->push_back((*c->name)(type));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&ctx));
    // Names come before numbers. Names sort without case, since by plain code units "ZETA" would
    // precede "alpha", and numbers sort by value.
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"alpha", u"ZETA", u"#2", u"#300", u"#301"}));

    seen.clear();
    EnumResourceNames(
        h, MAKEINTRESOURCE(301),
        [](HMODULE, LPCTSTR, LPCTSTR name, LONG_PTR p) {
            auto* c = reinterpret_cast<Ctx*>(p);
            c->out->push_back((*c->name)(name));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&ctx));
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"Alpha", u"beta", u"#3", u"#20"}));

    std::vector<WORD> langs;
    EnumResourceLanguages(
        h, MAKEINTRESOURCE(301), u"BETA",
        [](HMODULE, LPCTSTR, LPCTSTR, WORD lang, LONG_PTR p) {
            reinterpret_cast<std::vector<WORD>*>(p)->push_back(lang);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&langs));
    // The entries were added as 0x0409, 0x0407, 0x0000 and come back in rising order.
    EXPECT_EQ(langs, (std::vector<WORD>{0x0000, 0x0407, 0x0409}));

    // returning FALSE stops the enumeration
    int calls = 0;
    EnumResourceTypes(
        h,
        [](HMODULE, LPCTSTR, LONG_PTR p) {
            ++*reinterpret_cast<int*>(p);
            return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&calls));
    // The module has five types, so a single call proves the stop.
    EXPECT_EQ(calls, 1);
    FreeResourceModule(h);
}

TEST(ResourceModule, StringBlocks)
{
    // ids 16..31 live in block 2; 40 in block 3
    std::vector<std::u16string> block2(16);
    // A string id is (block - 1) * 16 + slot, so slot 0 of block 2 is id 16 and slot 15 is id 31.
    block2[0] = u"sixteen";
    block2[1] = u"";
    block2[15] = u"thirty-one";
    ResBuilder b;
    b.Entry(ResBuilder::Ord(6), ResBuilder::Ord(2), 0x0409, ResBuilder::Block(block2));
    // a damaged block: stops in the middle of its third string
    std::vector<BYTE> cut = ResBuilder::Block({u"a", u"b", u"long string"});
    // Keeps 16 bytes: four each for "a" and "b", two for the third length, and six that hold three
    // of its eleven characters.
    cut.resize(2 + 2 + 2 + 2 + 2 + 6);
    b.Entry(ResBuilder::Ord(6), ResBuilder::Ord(3), 0x0409, cut);
    HMODULE h = adopt(b);
    ThreadUi ui(0x0409);

    EXPECT_EQ(FindResourceStringIn(h, 16).Text(), CString(u"sixteen"));
    EXPECT_EQ(FindResourceStringIn(h, 31).Text(), CString(u"thirty-one"));
    EXPECT_FALSE(FindResourceStringIn(h, 17));  // empty counts as missing
    EXPECT_FALSE(FindResourceStringIn(h, 15));  // no block 1
    // Id 33 is slot 1 of block 3 and lies before the cut, so it can still be read.
    EXPECT_EQ(FindResourceStringIn(h, 33).Text(), CString(u"b"));
    EXPECT_FALSE(FindResourceStringIn(h, 34));  // runs past the block
    // Slots have no index. Slot 3 can be reached only by stepping over slot 2, whose length leads
    // past the end.
    EXPECT_FALSE(FindResourceStringIn(h, 35));
    // With a language given there is no fallback to the English block.
    EXPECT_FALSE(FindResourceStringIn(h, 16, 0x0407));
    EXPECT_TRUE(FindResourceStringIn(h, 16, 0x0409));

    char16_t buf[5];
    EXPECT_EQ(LoadString(h, 16, buf, 5), 4);  // cut to the buffer and terminated
    EXPECT_EQ(std::u16string(buf), u"sixt");
    // buf still holds "sixt" here, so the check after this shows that a miss empties the buffer.
    EXPECT_EQ(LoadString(h, 17, buf, 5), 0);
    EXPECT_EQ(buf[0], 0);
    FreeResourceModule(h);
}

TEST(ResourceModule, LoadsFilesAndRefusesDamagedOnes)
{
    std::string error;
    EXPECT_FALSE(LoadResourceModule(u"/nonexistent/1031/x.res", &error));
    EXPECT_FALSE(error.empty());

    char dir[] = "/tmp/resmodXXXXXX";
    // mkdtemp writes the final name into dir, which therefore has to be a writable array.
    ASSERT_TRUE(mkdtemp(dir));
    std::string good = std::string(dir) + "/good.res";
    std::string bad = std::string(dir) + "/bad.res";
    ResBuilder b;
    b.Entry(ResBuilder::Ord(10), ResBuilder::Ord(1), 0, {1, 2, 3, 4});
    FILE* f = fopen(good.c_str(), "wb");
    fwrite(b.bytes.data(), 1, b.bytes.size(), f);
    fclose(f);
    f = fopen(bad.c_str(), "wb");
    // The entry declares four bytes of data and the file ends after two of them.
    fwrite(b.bytes.data(), 1, b.bytes.size() - 2, f);  // cuts the data
    fclose(f);

    HMODULE h = LoadResourceModule(CString::FromUtf8(good), &error);
    ASSERT_TRUE(h) << error;
    // The module is named after the file, without folder and extension.
    EXPECT_EQ(ResourceModuleFromHandle(h)->GetName(), CString(u"good"));
    EXPECT_TRUE(FindResourceEx(h, RT_RCDATA, MAKEINTRESOURCE(1), 0));
    EXPECT_TRUE(FreeResourceModule(h));
    EXPECT_FALSE(FreeResourceModule(h));

    // Cleared so that the text checked below can come from this load alone.
    error.clear();
    EXPECT_FALSE(LoadResourceModule(CString::FromUtf8(bad), &error));
    EXPECT_NE(error.find("bad.res"), std::string::npos) << error;
    remove(good.c_str());
    remove(bad.c_str());
    // rmdir takes only an empty folder, so both files go first.
    rmdir(dir);
}
