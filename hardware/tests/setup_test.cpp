/*
 * Drives the instrument host through opening windows and through writing and reading its setup
 * stream, with fakes in place of real windows. ShowInstrument fetches a layout through the
 * overridden GetLayoutResource and has CreateInstrument build a FakeWindow, which records
 * placement, visibility and destruction. Store and Load run SerializeSetup over a memory file, so
 * a stream can be compared byte for byte or made by hand. The host owns the fake windows and keeps
 * them even when an opening is refused, so tests can inspect them afterwards. A worker polls the
 * open instruments meanwhile and must stop before the windows are freed.
 */
#include "hardware/interfacevi.h"
#include "hardware/tests/fakes.h"
#include "platform/mfc/archive.h"
#include "platform/resources/chain.h"
#include "platform/resources/tests/resbuilder.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// An instrument window without a window system: it records what the host asks of it.
class FakeWindow : public FakeSink, public IInstrumentWindow
{
public:
    using FakeSink::FakeSink;
    // The window is its own event sink, so the id, masks and state the host works with can be read
    // back from the same object.
    CVIEventSink* GetSink() override { return this; }
    bool CreateInstrumentWindow() override { return createOk; }
    void LoadLayout(CArchive& ar) override
    {
        // On a layout that ends early the archive throws at this read, before layoutWord is
        // touched; the test with the 44-byte layout depends on that.
        DWORD extra;
        ar >> extra;  // the face: here one word
        layoutWord = extra;
    }
    BOOL OnInitInstrument() override { return allowShow; }
    BOOL OnLayoutLoaded() override
    {
        Activate();
        return true;
    }
    void PlaceWindow(int x, int y, int c) override
    {
        left = x;
        top = y;
        cascade = c;
    }
    void ShowNormal() override { Show(true); }
    // Sets a flag and frees nothing: the object belongs to WindowHost::windows and has to outlive
    // the refusal for a test to look at it.
    void DestroyInstrument() override { destroyed = true; }
    // One record is 17 bytes when stored: number, left and top as words, one byte for visible,
    // then the state word. Loading takes only the last 13, because the number has already been
    // consumed to decide which window to create.
    void SerializeWindow(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << DWORD(GetId() - 10000) << DWORD(left) << DWORD(top) << BYTE(IsVisible() ? 1 : 0) << ownState;
        } else {
            // All four values go into locals first, so a record cut short throws before any member
            // of the window has changed.
            DWORD l, t, s;
            BYTE v;
            ar >> l >> t >> v >> s;
            left = static_cast<int>(l);
            top = static_cast<int>(t);
            Show(v != 0);
            ownState = s;
        }
    }

    bool createOk = true;
    bool allowShow = true;
    bool destroyed = false;
    DWORD layoutWord = 0;
    int left = 0, top = 0, cascade = -1;
    DWORD ownState = 0;
};

// Builds a layout resource: the word 1, the mask words, then the face word that
// FakeWindow::LoadLayout reads. The masks are what the host checks for collisions; the face is
// left for the window.
std::vector<BYTE> Layout(const ResourceMasks& masks, DWORD face = 0xFACE)
{
    std::vector<BYTE> b;
    auto put = [&](DWORD v) {
        // Lowest byte first, as the archive reads a DWORD: 0xFACE becomes CE FA 00 00.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    put(1);
    for (DWORD m : masks) put(m);
    put(face);
    return b;
}

// Claims bits in a single mask word and leaves the others zero. Two masks collide when they share
// a bit in the same word, so Mask(0, 1) gets along with both Mask(0, 2) and Mask(1, 1).
ResourceMasks Mask(int word, DWORD bits)
{
    ResourceMasks m{};
    m[static_cast<size_t>(word)] = bits;
    return m;
}

// A host whose layouts come from a map and whose windows are fakes; everything else about opening
// and serializing is the real CInterfaceVI.
class WindowHost : public CInterfaceVI
{
public:
    WindowHost() { SetStopTimeout(500); }
    // The windows vector is a member of this class and is gone before the base destructor runs. A
    // worker still polling then would touch freed sinks, so it is stopped here.
    ~WindowHost() override { StopWorker(); }
    bool Identify() override { return true; }
    bool GetLayoutResource(UINT id, std::vector<BYTE>& data) override
    {
        // Lets one test go through the real resource lookup; the others need no resource module
        // and fill the map.
        if (fromResources) return CInterfaceVI::GetLayoutResource(id, data);
        auto it = layouts.find(id);
        if (it == layouts.end()) return false;
        data = it->second;
        return true;
    }
    IInstrumentWindow* CreateInstrument(UINT id) override
    {
        windows.push_back(std::make_unique<FakeWindow>(CString::Formatted(u"VI %u", id)));
        FakeWindow* w = windows.back().get();
        // Runs before the host has called anything on the window, so a test can still make
        // creation or showing fail.
        if (configure) configure(*w);
        return w;
    }
    // Stands for the card's own part of the setup: two words, which the stream places between its
    // version and the instrument records.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << DWORD(1) << cardValue;
        } else {
            DWORD version;
            // The version is read to step over it and is not checked, so refusals in the tests
            // come from the surrounding stream code or from the data running out.
            ar >> version >> cardValue;
        }
    }
    FakeWindow* Window(size_t i) { return windows.at(i).get(); }

    std::map<UINT, std::vector<BYTE>> layouts;
    std::vector<std::unique_ptr<FakeWindow>> windows;
    std::function<void(FakeWindow&)> configure;
    DWORD cardValue = 0;
    bool fromResources = false;
};

}  // namespace

TEST(OpenInstrument, ShowingRegistersCascadesAndStartsTheWorker)
{
    WindowHost host;
    host.layouts[10001] = Layout(Mask(0, 0x1));
    host.layouts[10002] = Layout(Mask(0, 0x2));
    host.layouts[10003] = Layout(Mask(1, 0x1));
    // The position -1, -1 leaves the placing to the host, which passes the number of instruments
    // already open as the cascade step.
    ASSERT_NE(host.ShowInstrument(10001, -1, -1), nullptr);
    ASSERT_NE(host.ShowInstrument(10002, -1, -1), nullptr);
    ASSERT_NE(host.ShowInstrument(10003, -1, -1), nullptr);
    EXPECT_EQ(host.Window(0)->cascade, 0);
    EXPECT_EQ(host.Window(2)->cascade, 2);  // two instruments open before it
    EXPECT_EQ(host.Window(0)->layoutWord, 0xFACEu);
    EXPECT_EQ(host.Window(2)->GetId(), 10003u);
    EXPECT_EQ(host.Window(2)->GetMasks(), Mask(1, 0x1));
    EXPECT_EQ(host.GetPollCount(), 3);
    // The worker steps the sinks on its own thread, so the test waits for a first step instead of
    // expecting one at once.
    EXPECT_TRUE(WaitFor([&] { return host.Window(2)->steps.load() > 0; }));

    EXPECT_EQ(host.ShowInstrument(10001, 20, 30), nullptr);  // single instance: nothing new
    EXPECT_EQ(host.windows.size(), 3u);
}

TEST(OpenInstrument, LayoutComesFromTheResourceChain)
{
    ResBuilder res;
    // The entry has type 301, the instrument id as its name and the language 0x0409. The face
    // differs from the default 0xFACE, so a match proves that these bytes were used.
    res.Entry(ResBuilder::Ord(301), ResBuilder::Ord(10042), 0x0409, Layout(Mask(2, 0x8), 0x1234));
    std::string error;
    auto module = CResourceModule::FromBytes(u"layouts", res.bytes, error);
    ASSERT_TRUE(module) << error;
    HMODULE handle = AdoptResourceModule(std::move(module));
    AfxAddResourceModule(handle);

    WindowHost host;
    host.fromResources = true;
    EXPECT_NE(host.ShowInstrument(10042, -1, -1), nullptr);
    ASSERT_EQ(host.windows.size(), 1u);
    EXPECT_EQ(host.Window(0)->layoutWord, 0x1234u);
    EXPECT_EQ(host.Window(0)->GetMasks(), Mask(2, 0x8));
    // The worker stops first, then the module leaves the chain, and only then is it freed; a
    // module freed while still in the chain would leave a dangling handle for later lookups.
    host.StopWorker();
    AfxRemoveResourceModule(handle);
    FreeResourceModule(handle);
}

TEST(OpenInstrument, PlacedWhereAsked)
{
    WindowHost host;
    host.layouts[10005] = Layout(Mask(0, 0x1));
    host.ShowInstrument(10005, 20, 30);
    EXPECT_EQ(host.Window(0)->left, 20);
    EXPECT_EQ(host.Window(0)->top, 30);
    EXPECT_EQ(host.Window(0)->cascade, 0);
}

TEST(OpenInstrument, SingleInstanceIsBroughtToTheTop)
{
    WindowHost host;
    host.layouts[10001] = Layout(Mask(0, 0x1));
    host.ShowInstrument(10001, -1, -1);
    // Hidden first, so that being visible at the end can only come from the second request.
    host.Window(0)->Show(false);
    EXPECT_EQ(host.ShowInstrument(10001, -1, -1), nullptr);
    EXPECT_EQ(host.windows.size(), 1u);
    EXPECT_TRUE(host.Window(0)->IsVisible());
}

TEST(OpenInstrument, CollidingResourcesAreRefusedNamingTheOpenInstrument)
{
    ReportRecorder reports;
    WindowHost host;
    host.layouts[10001] = Layout(Mask(3, 0x10));
    // 0x30 contains the 0x10 already held in word 3, so one shared bit is enough for a refusal.
    host.layouts[10002] = Layout(Mask(3, 0x30));
    host.ShowInstrument(10001, -1, -1);
    EXPECT_EQ(host.ShowInstrument(10002, -1, -1), nullptr);
    // Still one window: the collision is found before CreateInstrument is called.
    EXPECT_EQ(host.windows.size(), 1u);
    ASSERT_EQ(reports.Count(), 1u);
    // Find gives -1 when the text is absent. The name looked for is the title that
    // CreateInstrument gave the first window.
    EXPECT_NE(reports.texts[0].Find(u"VI 10001"), -1);

    // resources reserved by an instrument still being opened
    host.GetInstruments().ReserveResources(Mask(5, 0x1));
    host.layouts[10003] = Layout(Mask(5, 0x1));
    EXPECT_EQ(host.ShowInstrument(10003, -1, -1), nullptr);
    ASSERT_EQ(reports.Count(), 2u);
    // No open instrument owns the reserved bit, so there is no name to give and the general text
    // appears.
    EXPECT_EQ(reports.texts[1], CString(u"A required resource was unavailable."));
}

TEST(OpenInstrument, RefusedOrBrokenInstrumentsLeaveNoWindow)
{
    ReportRecorder reports;
    WindowHost host;
    host.layouts[10001] = Layout(Mask(0, 0x1));
    host.configure = [](FakeWindow& w) { w.allowShow = false; };
    EXPECT_EQ(host.ShowInstrument(10001, -1, -1), nullptr);
    EXPECT_TRUE(host.Window(0)->destroyed);
    // A reservation left behind would make the next attempts with the same mask fail as collisions
    // instead of for the reason under test.
    EXPECT_EQ(host.GetInstruments().GetReserved(), ResourceMasks{});  // its resources came back

    host.configure = [](FakeWindow& w) { w.createOk = false; };
    EXPECT_EQ(host.ShowInstrument(10001, -1, -1), nullptr);
    EXPECT_TRUE(host.Window(1)->destroyed);

    host.configure = nullptr;
    EXPECT_EQ(host.ShowInstrument(10099, -1, -1), nullptr);  // no layout
    std::vector<BYTE> shortLayout = Layout(Mask(0, 1));
    // 20 bytes hold the leading word and four mask words.
    shortLayout.resize(20);  // masks cut off
    host.layouts[10007] = shortLayout;
    EXPECT_EQ(host.ShowInstrument(10007, -1, -1), nullptr);
    host.layouts[10008] = Layout(Mask(0, 1));
    // 44 bytes hold the leading word and ten mask words, so the read that fails is the one in
    // FakeWindow::LoadLayout, after the window exists.
    host.layouts[10008].resize(44);  // the face cut off: the window fails to read it
    EXPECT_EQ(host.ShowInstrument(10008, -1, -1), nullptr);
    EXPECT_TRUE(host.windows.back()->destroyed);
    // Five openings failed in this test but three were reported, so two of the refusals are
    // silent.
    EXPECT_EQ(reports.Count(), 3u);
    EXPECT_EQ(host.GetInstruments().GetArray().GetCount(), 0);
}

namespace {

std::vector<BYTE> Store(WindowHost& host)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        host.SerializeSetup(ar);
        // The archive buffers its output; closing it flushes the rest into the file before the
        // bytes are taken.
        ar.Close();
    }
    return file.GetBytes();
}

// Reads a stream into the host; false with the exception's kind when it was refused.
bool Load(WindowHost& host, const std::vector<BYTE>& bytes, int* archiveCause = nullptr)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    try {
        host.SerializeSetup(ar);
        return true;
    } catch (const CArchiveException& e) {
        // Other framework exceptions leave the caller's value alone, so a caller that presets -1
        // can tell the two kinds apart.
        if (archiveCause) *archiveCause = e.m_cause;
    } catch (const CException&) {
    }
    return false;
}

std::vector<BYTE> Words(std::initializer_list<DWORD> words)
{
    std::vector<BYTE> b;
    for (DWORD v : words)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
    return b;
}

}  // namespace

TEST(SetupStream, EmptySetupIsMagicVersionCardDataAndZero)
{
    WindowHost host;
    host.cardValue = 0x01020304;
    // In words: the magic, stream version 4, the 1 and the cardValue written by
    // WindowHost::Serialize, with 0x01020304 stored as 4, 3, 2, 1, and a zero number that ends the
    // instrument list.
    const std::vector<BYTE> expect{'V', 'X', 'V', 'I', 4, 0, 0, 0, 1, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0};
    EXPECT_EQ(Store(host), expect);
}

TEST(SetupStream, RoundTripRestoresInstrumentsAndResumesTheWorker)
{
    WindowHost host;
    host.cardValue = 77;
    host.layouts[10001] = Layout(Mask(0, 0x1));
    host.layouts[10051] = Layout(Mask(0, 0x2));
    host.ShowInstrument(10001, 5, 6);
    host.ShowInstrument(10051, 70, 80);
    host.Window(1)->ownState = 0xBEEF;
    host.Window(1)->Show(false);
    const std::vector<BYTE> bytes = Store(host);
    EXPECT_EQ(host.GetPollCount(), 2);  // polling resumed after the write
    EXPECT_TRUE(WaitFor([&] { return host.IsLoopRunning(); }));

    // the instrument records as the window writes them: number, left, top, visible, state
    std::vector<BYTE> second = Words({51, 70, 80});
    second.push_back(0);
    auto state = Words({0xBEEF});
    second.insert(second.end(), state.begin(), state.end());
    EXPECT_TRUE(std::search(bytes.begin(), bytes.end(), second.begin(), second.end()) != bytes.end());

    WindowHost other;
    // The stream holds numbers and window data but no layouts, so the second host needs the same
    // ones to reopen the instruments.
    other.layouts = host.layouts;
    ASSERT_TRUE(Load(other, bytes));
    EXPECT_EQ(other.cardValue, 77u);
    ASSERT_EQ(other.GetInstruments().GetArray().GetCount(), 2);
    EXPECT_EQ(other.Window(0)->GetId(), 10001u);
    EXPECT_EQ(other.Window(1)->GetId(), 10051u);
    EXPECT_EQ(other.Window(1)->left, 70);
    EXPECT_EQ(other.Window(1)->top, 80);
    EXPECT_FALSE(other.Window(1)->IsVisible());
    EXPECT_EQ(other.Window(1)->ownState, 0xBEEFu);
    EXPECT_EQ(other.GetPollCount(), 2);
}

TEST(SetupStream, OlderVersionsAndShortIdsAreRead)
{
    for (DWORD version : {1u, 2u, 3u, 4u}) {
        WindowHost host;
        host.layouts[10001] = Layout(Mask(0, 1));
        std::vector<BYTE> s{'V', 'X', 'V', 'I'};
        auto rest = Words({version, 1, 9, 1, 11, 22});  // card data 1, 9; instrument 1 at 11, 22
        s.insert(s.end(), rest.begin(), rest.end());
        s.push_back(1);
        // State 5 completes the record, and the zero after it ends the list.
        auto tail = Words({5, 0});
        s.insert(s.end(), tail.begin(), tail.end());
        ASSERT_TRUE(Load(host, s)) << "version " << version;
        ASSERT_EQ(host.windows.size(), 1u);
        EXPECT_EQ(host.Window(0)->GetId(), 10001u);  // a stored 1 opens 10001
        EXPECT_EQ(host.Window(0)->left, 11);
    }
}

TEST(SetupStream, CorruptStreamsAreRefusedWithoutCrashOrLeftovers)
{
    auto body = [](std::initializer_list<DWORD> w) { return Words(w); };
    // Lowest byte first this word reads W, X, V, I, one letter away from the right magic.
    std::vector<BYTE> badMagic = body({0x49565857, 4, 1, 0, 0});
    std::vector<BYTE> tooNew{'V', 'X', 'V', 'I'};
    auto t = body({5, 1, 0, 0});
    tooNew.insert(tooNew.end(), t.begin(), t.end());
    std::vector<BYTE> zeroVersion{'V', 'X', 'V', 'I', 0, 0, 0, 0};
    // Ends two bytes into the first word of the card data.
    std::vector<BYTE> truncated{'V', 'X', 'V', 'I', 4, 0, 0, 0, 1, 0};
    // an instrument record whose state runs past the end of the data
    std::vector<BYTE> cutRecord{'V', 'X', 'V', 'I'};
    // Version 4, card data 1 and 0, then instrument 1 at 10, 20. With the visible byte added
    // below, only the state word is absent, so the window is already open when the read fails and
    // has to be closed again.
    auto r = body({4, 1, 0, 1, 10, 20});
    cutRecord.insert(cutRecord.end(), r.begin(), r.end());
    cutRecord.push_back(1);
    // an id no instrument answers
    std::vector<BYTE> unknown{'V', 'X', 'V', 'I'};
    auto u = body({4, 1, 0, 4242, 0});
    unknown.insert(unknown.end(), u.begin(), u.end());

    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        int cause;  // expected archive cause, -1: another framework exception
    } cases[] = {
        {"bad magic", badMagic, CArchiveException::badSchema},
        {"version 5", tooNew, CArchiveException::badSchema},
        {"version 0", zeroVersion, CArchiveException::badSchema},
        {"truncated card data", truncated, CArchiveException::endOfFile},
        {"record past the end", cutRecord, CArchiveException::endOfFile},
        {"unknown instrument", unknown, -1},
    };
    ReportRecorder quiet;
    for (const Case& c : cases) {
        WindowHost host;
        host.layouts[10001] = Layout(Mask(0, 1));
        int cause = -1;
        EXPECT_FALSE(Load(host, c.bytes, &cause)) << c.name;
        EXPECT_EQ(cause, c.cause) << c.name;
        EXPECT_EQ(host.GetInstruments().GetArray().GetCount(), 0) << c.name;
        // The host still owns any window opened before the failure, so its final state can be
        // checked.
        for (auto& w : host.windows) EXPECT_EQ(w->GetState(), CVIEventSink::Closed) << c.name;
    }
}
