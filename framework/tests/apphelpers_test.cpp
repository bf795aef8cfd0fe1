/*
 * Exercises the document and text helpers: archive headers, a single-document template driven by
 * the command line, environment patterns, XML escaping and string parts. The template creates
 * document, frame and view from the small runtime classes here, and two of those count their
 * framework calls so the tests can compare the counts. The header tests go through memory files,
 * where the document's template supplies the type name that is written and compared.
 */
#include "framework/apphelpers.h"
#include "framework/cmdlineparser.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/doctemplate.h"
#include "resources/praxium/ids/framework_app.h"
#include "ui_fixture.h"

#include <cstdlib>

namespace {

class TestDoc : public CDocument
{
    DECLARE_DYNCREATE(TestDoc)

public:
    int newCalls = 0;
    BOOL OnNewDocument() override
    {
        ++newCalls;
        return CDocument::OnNewDocument();
    }
};
IMPLEMENT_DYNCREATE(TestDoc, CDocument)

class TestView : public CView
{
    DECLARE_DYNCREATE(TestView)

public:
    int initial = 0;
    void OnInitialUpdate() override { ++initial; }
};
IMPLEMENT_DYNCREATE(TestView, CView)

class TestFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(TestFrame)
};
IMPLEMENT_DYNCREATE(TestFrame, CFrameWnd)

const char16_t* kStrings = u"Lab\nWorkspace\nWorkspace\nWorkspaces (*.kws)\n.kws\nPraxium.Workspace\nPraxium workspace";

std::vector<BYTE> Bytes(CMemFile& f)
{
    // The size is taken first. Writing has left the position at the end, so without the rewind
    // that follows Read would find nothing.
    std::vector<BYTE> out(static_cast<size_t>(f.GetLength()));
    f.SeekToBegin();
    f.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

class Helpers : public UiTest
{
};

}  // namespace

TEST_F(Helpers, ArchiveHeaderRoundTripOlderAndForeign)
{
    CSingleDocTemplate tmpl(0, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(TestFrame), RUNTIME_CLASS(TestView));
    tmpl.m_strDocStrings = kStrings;
    TestDoc doc;
    // The document is linked by hand because no template created it. The template is declared
    // first and so outlives the document that points to it.
    doc.m_pDocTemplate = &tmpl;

    auto write = [&](DWORD version) {
        CMemFile f;
        {
            CArchive ar(&f, CArchive::store);
            WriteArchiveHeader(ar, &doc, version);
            // Closing flushes the archive's buffer into the memory file. Bytes would otherwise
            // miss whatever was still held back.
            ar.Close();
        }
        return Bytes(f);
    };
    // The type name, the byte 0x1D as its end mark, then the version as four little-endian bytes:
    // 17 + 1 + 4 = 22 bytes.
    std::vector<BYTE> golden = {'P', 'r', 'a', 'x', 'i', 'u', 'm', '.', 'W', 'o', 'r', 'k', 's', 'p', 'a', 'c', 'e',
                                0x1D, 0x04, 0x00, 0x00, 0x00};
    EXPECT_EQ(write(4), golden);

    // Taking the bytes by value gives the memory file a writable buffer of its own that lives
    // until the header has been read.
    auto read = [&](std::vector<BYTE> bytes, DWORD expected) {
        CMemFile f(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&f, CArchive::load);
        return ReadArchiveHeader(ar, &doc, expected);
    };
    EXPECT_EQ(read(golden, 4), 4u);
    EXPECT_TRUE(boxes.empty());
    // An older file is accepted: 3 against an expected 4 returns 3 and shows one message. A newer
    // one, 5 against 4, throws instead.
    EXPECT_EQ(read(write(3), 4), 3u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(LastBox().Left(40), CString(u"This file was saved with an older versio"));
    EXPECT_THROW(read(write(5), 4), CArchiveException);
    std::vector<BYTE> foreign = golden;
    foreign[0] = 'Q';
    try {
        read(foreign, 4);
        ADD_FAILURE() << "a foreign file is refused";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
}

TEST_F(Helpers, TemplateMakesDocumentFrameAndViewAndKeepsOne)
{
    auto* tmpl = new CSingleDocTemplate(0, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(TestFrame), RUNTIME_CLASS(TestView));
    tmpl->m_strDocStrings = kStrings;
    CString field;
    EXPECT_TRUE(tmpl->GetDocString(field, CDocTemplate::filterExt));
    EXPECT_EQ(field, CString(u".kws"));
    // A template without strings has no part to give, so the call reports failure.
    EXPECT_FALSE(CSingleDocTemplate(0, nullptr, nullptr, nullptr).GetDocString(field, CDocTemplate::regFileTypeId));

    AfxAddDocTemplate(tmpl);
    CCommandLineInfo info;
    // Only the program name is given, so the command stays at its default, a new document, and
    // ProcessShellCommand creates one.
    ASSERT_TRUE(info.Parse(std::vector<CString>{u"praxium"}));
    EXPECT_TRUE(ProcessShellCommand(info));
    auto* doc = dynamic_cast<TestDoc*>(tmpl->GetDocument());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->newCalls, 1);
    EXPECT_EQ(doc->GetTitle(), CString(u"Workspace"));
    ASSERT_EQ(doc->GetViews().size(), 1u);
    auto* view = dynamic_cast<TestView*>(doc->GetViews().front());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->initial, 1);
    CFrameWnd* frame = view->GetParentFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetActiveView(), view);
    // A null path starts a new document in the same object: the pointer stays equal while newCalls
    // goes from 1 to 2.
    EXPECT_EQ(tmpl->OpenDocumentFile(nullptr), doc);
    EXPECT_EQ(doc->newCalls, 2);
    // a file that cannot be read keeps the document and says why
    EXPECT_EQ(AfxGetDocManager()->OpenDocumentFile(u"/nonexistent/a.kws"), nullptr);
    EXPECT_EQ(tmpl->GetDocument(), doc);
    // The application must not keep a pointer to a frame that is about to be destroyed.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == frame) app->m_pMainWnd = nullptr;
    frame->DestroyWindow();
}

TEST(AppText, EnvironmentPatternsSubStringsAndXml)
{
    ::setenv("PRAXIUM_TEST_VAR", "/opt/x", 1);
    // A name that is not in the environment stays in the text together with its percent signs.
    CString t = u"%PRAXIUM_TEST_VAR%/bin:%NO_SUCH_VAR_HERE%";
    ExpandEnvironmentPattern(t);
    EXPECT_EQ(t, CString(u"/opt/x/bin:%NO_SUCH_VAR_HERE%"));
    CString b = u"$(PRAXIUM_TEST_VAR)";
    ExpandEnvironmentPattern(b, u"$(%s)");
    EXPECT_EQ(b, CString(u"/opt/x"));
    ::unsetenv("PRAXIUM_TEST_VAR");

    EXPECT_EQ(XmlEscapeText(u"a<b & \"c\" > 'd'"), CString(u"a&lt;b &amp; \"c\" &gt; 'd'"));
}

TEST_F(Helpers, SubStringsOfAStringResource)
{
    // "Displays program information, version number and copyright\nAbout"
    EXPECT_EQ(LoadSubString(57696, 1), CString(u"About"));
    EXPECT_EQ(LoadSubString(57696, 0).Left(8), CString(u"Displays"));
    EXPECT_EQ(LoadSubString(57696, 2), CString());
    // Parts count from zero. There is no second comma, so part 1 runs to the end of the string and
    // takes the line break with it.
    EXPECT_EQ(LoadSubString(57696, 1, u','), CString(u" version number and copyright\nAbout"));
}
