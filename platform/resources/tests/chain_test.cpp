/*
 * Checks how string, dialog and menu lookups search a chain of resource modules. The fixture
 * registers a program module before each test, and the tests put further modules in front of it
 * and then ask for resources by id. A module freed during a test must drop out of both the chain
 * and the current resource handle. Teardown puts the lookup functions back first and then frees
 * what the chain still holds, so that one test leaves nothing for the next.
 */
#include "platform/resources/chain.h"

#include "platform/resources/tests/resbuilder.h"
#include "platform/win32/codepage.h"
#include "platform/win32/languages.h"

#include <gtest/gtest.h>

namespace {

// Stores block1 as string block 1, which holds ids 0 to 15, and a one-byte dialog 100 whose byte
// is the length of the first string. block1 needs at least one string because block1[0] is read.
HMODULE moduleWith(std::vector<std::u16string> block1, WORD language = 0x0409)
{
    ResBuilder b;
    b.Entry(ResBuilder::Ord(6), ResBuilder::Ord(1), language, ResBuilder::Block(block1));
    b.Entry(ResBuilder::Ord(5), ResBuilder::Ord(100), language, {static_cast<BYTE>(block1[0].size())});
    std::string error;
    return AdoptResourceModule(CResourceModule::FromBytes(u"chain", b.bytes, error));
}

class Chain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // moduleWith files its entries under 0x0409 unless told otherwise, so this makes them the
        // first choice.
        win32::SetThreadUILanguage(0x0409);
        program = moduleWith({u"program", u"only program"});
        AfxSetProgramModule(program);
    }
    void TearDown() override
    {
        AfxResetResourceLookup();
        for (HMODULE m : AfxGetResourceChain()) FreeResourceModule(m);
        EXPECT_TRUE(AfxGetResourceChain().empty());
        EXPECT_FALSE(AfxGetInstanceHandle());
    }
    HMODULE program = nullptr;
};

}  // namespace

TEST_F(Chain, AddedModulesComeBeforeTheProgram)
{
    HMODULE first = moduleWith({u"first"});
    HMODULE second = moduleWith({u"second", u"", u"second only"});
    AfxAddResourceModule(first);
    AfxAddResourceModule(second);
    AfxAddResourceModule(first);  // keeps its place
    EXPECT_EQ(AfxGetResourceChain(), (std::vector<HMODULE>{first, second, program}));

    CString s;
    EXPECT_TRUE(s.LoadString(0));
    EXPECT_EQ(s, CString(u"first"));
    EXPECT_TRUE(s.LoadString(1));  // empty in second: on to the program
    EXPECT_EQ(s, CString(u"only program"));
    EXPECT_TRUE(s.LoadString(2));
    EXPECT_EQ(s, CString(u"second only"));
    // No module has a string 3. The failed load must also clear s, which still held the text of id
    // 2.
    EXPECT_FALSE(s.LoadString(3));
    EXPECT_TRUE(s.IsEmpty());
    // All three modules carry dialog 100, so the front of the chain wins.
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(100), RT_DIALOG), first);
    EXPECT_EQ(AfxFindDialogTemplate(MAKEINTRESOURCE(100)).size(), 1u);
    EXPECT_TRUE(AfxFindMenuTemplate(MAKEINTRESOURCE(100)).empty());

    // a freed module leaves the chain
    FreeResourceModule(first);
    EXPECT_EQ(AfxGetResourceChain(), (std::vector<HMODULE>{second, program}));
    EXPECT_TRUE(s.LoadString(0));
    EXPECT_EQ(s, CString(u"second"));
}

TEST_F(Chain, CurrentResourceHandle)
{
    EXPECT_EQ(AfxGetResourceHandle(), program);
    HMODULE other = moduleWith({u"other"});
    AfxSetResourceHandle(other);
    EXPECT_EQ(AfxGetResourceHandle(), other);
    FreeResourceModule(other);
    EXPECT_EQ(AfxGetResourceHandle(), program);  // never left pointing at a freed module
}

TEST_F(Chain, BufferAndAnsiForms)
{
    HMODULE de = moduleWith({u"Grüße"});
    AfxAddResourceModule(de);
    char16_t buf[4] = {u'x', u'x', u'x', u'x'};
    // Four units leave room for three characters and the terminator, so "Grüße" is cut to "Grü"
    // and 3 comes back.
    EXPECT_EQ(AfxLoadString(0, buf, 4), 3);
    EXPECT_EQ(std::u16string(buf), u"Grü");
    EXPECT_EQ(AfxLoadString(9, buf, 4), 0);
    EXPECT_EQ(buf[0], 0);

    UINT acp = win32::GetACP();
    // Code page 1252 writes ü as FC and ß as DF. The expected literal is split because the e would
    // otherwise be read as a further hex digit.
    win32::SetACP(1252);
    std::string ansi;
    EXPECT_TRUE(AfxLoadStringA(0, ansi));
    EXPECT_EQ(ansi, "Gr\xFC\xDF" "e");
    win32::SetACP(acp);
}

TEST_F(Chain, LookupCanBeTakenOver)
{
    static const BYTE kTemplate[] = {1, 2, 3};
    AfxResourceLookup lookup;
    // Answers id 7 alone. Id 0 exists in the program but must now fail, since a lookup that was
    // taken over does not go on to the chain.
    lookup.findString = [](UINT id) { return id == 7 ? FindResourceStringIn(AfxGetInstanceHandle(), 1) : ResourceString{}; };
    lookup.findDialog = [](LPCTSTR) { return std::span<const BYTE>(kTemplate); };
    AfxSetResourceLookup(lookup);

    CString s;
    EXPECT_TRUE(s.LoadString(7));
    EXPECT_EQ(s, CString(u"only program"));
    EXPECT_FALSE(s.LoadString(0));
    EXPECT_EQ(AfxFindDialogTemplate(MAKEINTRESOURCE(1)).size(), 3u);
    EXPECT_TRUE(AfxFindMenuTemplate(MAKEINTRESOURCE(100)).empty());  // unset: the chain

    AfxResetResourceLookup();
    EXPECT_TRUE(s.LoadString(0));
    EXPECT_EQ(s, CString(u"program"));
}
