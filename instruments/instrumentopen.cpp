/*
 * Turns a layout resource into a live, registered window. The prefix is read first, so colliding
 * masks are found before the maker is called. The same archive, by then standing at the width,
 * goes on into LoadLayout, which is why the window must exist before that call. Masks are reserved
 * only once the whole layout has been read, and registration with the host comes last.
 */
#include "instruments/instrumentopen.h"

#include "hardware/interfacevi.h"
#include "instruments/instrumentshell.h"
#include "instruments/layoutreader.h"
#include "platform/mfc/file.h"
#include "platform/resources/resources.h"

CVIWindow* OpenInstrumentWindow(CInterfaceVI& host, UINT id, const InstrumentMaker& make, int x, int y)
{
    if (host.IsSingleInstance(id)) {
        if (CVIEventSink* open = host.GetInstruments().FindById(id)) {
            open->Show(true);
            return nullptr;
        }
    }
    CVIWindow* window = nullptr;
    try {
        const LPCTSTR name = MAKEINTRESOURCE(id);
        const LPCTSTR type = MAKEINTRESOURCE(kLayoutResourceType);
        HMODULE module = AfxFindResourceHandle(name, type);
        HRSRC res = FindResource(module, name, type);
        // Thrown so that a missing layout is reported by the handler below; colliding masks and a
        // maker that returns null leave without passing through it.
        if (!res) throw CResourceException();
        const std::span<const BYTE> bytes = ResourceBytes(module, res);
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        DWORD version;
        LayoutMasks masks;
        ReadLayoutPrefix(ar, version, masks);
        if (!host.CanOpenInstrument(masks)) return nullptr;
        window = make(id, masks);
        if (!window) return nullptr;
        CWnd* parent = GetInstrumentMainWindow();
        if (!parent) parent = CWnd::GetActiveWindow();
        if (!window->CreateInstrumentWindow(parent)) {
            delete window;
            return nullptr;
        }
        window->LoadLayout(ar);
        ar.Close();
        host.GetInstruments().ReserveResources(masks);
        window->SetMasks(masks);
    } catch (const CException& e) {
        // The failure may come before the object is made, before it has a window or after; once a
        // window exists, deleting the object as well would free it twice.
        if (window) {
            if (window->m_hWnd) window->DestroyWindow();  // the window takes its object along
            else delete window;
        }
        e.ReportError();
        return nullptr;
    }

    if (!window->OnInitInstrument()) {
        window->DestroyWindow();
        return nullptr;
    }
    window->OnLayoutLoaded();
    if (x == -1 || y == -1) {
        window->CenterWindow();
        // This window is not registered yet, so n counts only the others: with two open it moves
        // two frame widths right and two caption heights down from the centre.
        const int n = static_cast<int>(host.GetInstruments().GetArray().GetCount());
        if (n > 0) {
            CRect r;
            window->GetWindowRect(&r);
            window->SetWindowPos(nullptr, r.left + n * ::GetSystemMetrics(SM_CXDLGFRAME), r.top + n * ::GetSystemMetrics(SM_CYCAPTION),
                                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    } else {
        window->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    window->ShowWindow(SW_SHOWNORMAL);
    window->UpdateWindow();
    window->SetId(id);
    window->SetHost(&host);
    host.RegisterInstrument(window);
    return window;
}
