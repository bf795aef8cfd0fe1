// Opening instruments and the instrument setup stream.
#include "hardware/interfacevi.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/resources/chain.h"
#include "platform/resources/module.h"

namespace {

// Restarts the worker with the references it had, however the write ends.
struct ResumePolling
{
    // The worker to restart; it must outlive this guard, since the destructor calls into it.
    CInterfaceVI* host;
    LONG count;
    // Runs on normal exit and while an exception unwinds, handing StartPolling the number
    // StopPolling returned.
    ~ResumePolling() { host->StartPolling(count); }
};

}  // namespace

// Replaces data with a copy of the resource's bytes. When the resource is not found it returns
// false and leaves data as it was.
bool CInterfaceVI::GetLayoutResource(UINT id, std::vector<BYTE>& data)
{
    constexpr WORD kLayoutType = 301;
    HMODULE module = AfxFindResourceHandle(MAKEINTRESOURCE(id), MAKEINTRESOURCE(kLayoutType));
    HRSRC res = FindResource(module, MAKEINTRESOURCE(id), MAKEINTRESOURCE(kLayoutType));
    if (!res) return false;
    std::span<const BYTE> bytes = ResourceBytes(module, res);
    data.assign(bytes.begin(), bytes.end());
    return true;
}

// Builds a window from a layout resource that holds a version, then the resource masks, then the
// layout itself. LoadLayout continues on the same archive, so the header must be read completely
// first. A null result means nothing stays open or reserved; otherwise the caller must still set
// the id and register the sink.
IInstrumentWindow* CInterfaceVI::OpenInstrument(UINT id)
{
    IInstrumentWindow* window = nullptr;
    try {
        std::vector<BYTE> data;
        if (!GetLayoutResource(id, data)) AfxThrowResourceException();
        CMemFile file(static_cast<const BYTE*>(data.data()), static_cast<UINT>(data.size()));
        CArchive ar(&file, CArchive::load);
        DWORD version;
        ar >> version;
        ResourceMasks masks{};
        for (DWORD& m : masks) ar >> m;
        if (!CanOpenInstrument(masks)) return nullptr;
        window = NewInstrument(id, masks);
        if (!window) return nullptr;
        window->SetHost(this);
        if (!window->CreateInstrumentWindow()) {
            window->DestroyInstrument();
            return nullptr;
        }
        window->LoadLayout(ar);
        ar.Close();
        // Reserving comes after the layout has loaded, so the earlier failure paths destroy the
        // window without having to release anything.
        m_instruments.ReserveResources(masks);
        window->GetSink()->SetMasks(masks);
        return window;
    } catch (const CException& e) {
        if (window) window->DestroyInstrument();
        e.ReportError();
        return nullptr;
    }
}

// Null does not always mean failure: for a single-instance id that is already open, the existing
// window is shown and null is returned.
IInstrumentWindow* CInterfaceVI::ShowInstrument(UINT id, int x, int y)
{
    if (IsSingleInstance(id)) {
        if (CVIEventSink* open = m_instruments.FindById(id)) {
            open->Show(true);
            return nullptr;
        }
    }
    IInstrumentWindow* window = OpenInstrument(id);
    if (!window) return nullptr;
    CVIEventSink* sink = window->GetSink();
    if (!window->OnInitInstrument()) {
        // The masks are read from the sink while its window still exists, so the release has to
        // come before DestroyInstrument.
        m_instruments.ReleaseResources(sink->GetMasks());
        window->DestroyInstrument();
        return nullptr;
    }
    window->OnLayoutLoaded();
    // One coordinate of -1 is enough for automatic placement: x = 200 with y = -1 drops the 200
    // and passes the current instrument count instead.
    if (x == -1 || y == -1)
        window->PlaceWindow(-1, -1, static_cast<int>(m_instruments.GetArray().GetCount()));
    else
        window->PlaceWindow(x, y, 0);
    window->ShowNormal();
    sink->SetId(id);
    RegisterInstrument(sink);
    return window;
}

// Opens an instrument for the setup stream without showing or registering it, which is left to
// SerializeSetup.
CVIEventSink* CInterfaceVI::LoadInstrument(UINT id)
{
    IInstrumentWindow* window = OpenInstrument(id);
    if (!window) return nullptr;
    window->OnInitInstrument();
    window->OnLayoutLoaded();
    CVIEventSink* sink = window->GetSink();
    sink->SetId(id);
    return sink;
}

void CInterfaceVI::SerializeSetup(CArchive& ar)
{
    if (ar.IsStoring()) {
        ResumePolling resume{this, StopPolling()};
        ar << kSetupMagic << kSetupVersion;
        Serialize(ar);  // the card object's own data
        m_instruments.StoreAll(ar);
        ar << DWORD(0);
        return;
    }

    // Runs before the header is checked, so even a stream refused for its magic or version leaves
    // the instruments closed.
    CloseAllInstruments();
    DWORD magic = 0, version = 0;
    ar >> magic >> version;
    if (magic != kSetupMagic || version < 1 || version > kSetupVersion) AfxThrowArchiveException(CArchiveException::badSchema);
    CVIEventSink* pending = nullptr;  // loaded, not yet registered
    try {
        Serialize(ar);
        for (;;) {
            DWORD id;
            ar >> id;
            if (id == 0) break;
            // Ids below kFirstInstrumentId are offsets from it, so a stored 3 opens
            // kFirstInstrumentId + 3. Zero cannot be used this way because it ends the list.
            if (id < kFirstInstrumentId) id += kFirstInstrumentId;
            pending = LoadInstrument(id);
            if (!pending) AfxThrowInvalidArgException();
            pending->SerializeWindow(ar);
            // The window data has been read by now, so dropping this instrument leaves the archive
            // at the next id and the loop can go on.
            if (!KeepLoadedInstrument(pending)) {
                m_instruments.ReleaseResources(pending->GetMasks());
                CloseSinks({pending});
                pending = nullptr;
                continue;
            }
            RegisterInstrument(pending);
            // From here the registered list covers the instrument; clearing pending keeps the
            // handler below from closing it a second time.
            pending = nullptr;
        }
    } catch (...) {
        // a refused stream leaves no half-restored setup behind
        if (pending) CloseSinks({pending});
        CloseAllInstruments();
        throw;
    }
}
