// Drag and drop as a source over the toolkit's drag.
#include "platform/mfc/ui/oledrag.h"

#include "platform/mfc/ui/qt/core.h"
#include "platform/mfc/ui/user.h"
#include "platform/win32/codepage.h"
#include "platform/win32/kernel.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>

#include <cstring>

namespace {
// Offers cached text as a drag and reports the effect of the drop. CacheGlobalData takes text in
// from global memory blocks, GetOffer turns it into MIME entries, and DoDragDrop either gives that
// offer to the installed hook or follows the mouse until a real drag begins. Text has to be cached
// before DoDragDrop, which otherwise returns DROPEFFECT_NONE. AfxDragTextCopy goes through all
// these steps for one string.
DragDropHook g_hook;

// With ANSI code page 1252 this gives "text/plain;charset=windows-1252".
std::string AnsiType() { return "text/plain;charset=windows-" + std::to_string(win32::GetACP()); }
}  // namespace

// The result points into this offer, so it holds only while the offer lives and its formats do not
// change. An unknown type gives null.
const std::vector<BYTE>* DragOffer::Find(const std::string& type) const
{
    for (const auto& [t, bytes] : formats)
        if (t == type) return &bytes;
    return nullptr;
}

void AfxSetDragDropHook(DragDropHook hook) { g_hook = std::move(hook); }

COleDataSource::~COleDataSource() = default;

// Takes over the block: it is freed here even when the format is refused with FALSE, so the caller
// must not touch the handle afterwards.
BOOL COleDataSource::CacheGlobalData(UINT format, HGLOBAL data)
{
    if (!data) return FALSE;
    const size_t n = GlobalSize(data);
    const void* p = GlobalLock(data);
    BOOL ok = TRUE;
    if (format == CF_UNICODETEXT) {
        const auto* s = static_cast<const char16_t*>(p);
        // The size is in bytes and may exceed the text, so the scan ends at the first zero or at
        // the end of the block. A block of 10 bytes yields at most 5 units.
        size_t len = 0;
        while (len < n / 2 && s[len]) ++len;
        m_unicode.assign(s, len);
        m_hasUnicode = true;
    } else if (format == CF_TEXT) {
        const auto* s = static_cast<const char*>(p);
        m_ansi.assign(s, strnlen(s, n));
        m_hasAnsi = true;
    } else {
        ok = FALSE;
    }
    GlobalUnlock(data);
    GlobalFree(data);
    return ok;
}

void COleDataSource::Empty()
{
    m_unicode.clear();
    m_ansi.clear();
    m_hasUnicode = m_hasAnsi = false;
}

DragOffer COleDataSource::GetOffer(DROPEFFECT allowed) const
{
    DragOffer offer;
    offer.allowed = allowed;
    if (m_hasUnicode) {
        const std::string utf8 = CString(m_unicode.c_str()).ToUtf8();
        offer.formats.emplace_back("text/plain", std::vector<BYTE>(utf8.begin(), utf8.end()));
    }
    if (m_hasAnsi) offer.formats.emplace_back(AnsiType(), std::vector<BYTE>(m_ansi.begin(), m_ansi.end()));
    return offer;
}

DROPEFFECT COleDataSource::DoDragDrop(DROPEFFECT allowed, const RECT* startRect)
{
    if (!m_hasUnicode && !m_hasAnsi) return DROPEFFECT_NONE;
    // The hook comes before any toolkit call, so it needs neither an application object nor the
    // interface thread. The mask drops effects the caller did not allow: a move answered to a
    // copy-only drag becomes DROPEFFECT_NONE.
    if (g_hook) return g_hook(GetOffer(allowed)) & allowed;
    mfcui::EnsureApp();
    if (!IsUiThread()) return DROPEFFECT_NONE;

    POINT start{};
    ::GetCursorPos(&start);
    RECT box;
    if (startRect) {
        box = *startRect;
    } else {
        const int d = QApplication::startDragDistance();
        // Right and bottom are exclusive, hence the + 1. With a start at x = 100 and a distance of
        // 10 the box spans 90 to 111, so 110 is still inside and 111 starts the drag.
        box = RECT{start.x - d, start.y - d, start.x + d + 1, start.y + d + 1};
    }
    // the drag starts only when the mouse moves away while the button is held
    for (;;) {
        // The high bit means the button is down now. Letting go inside the box was a plain click,
        // not a drag.
        if (!(::GetAsyncKeyState(VK_LBUTTON) & 0x8000)) return DROPEFFECT_NONE;
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessage has already removed the quit message, so it is posted again for the
            // outer message loop to end on.
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return DROPEFFECT_NONE;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        POINT p{};
        ::GetCursorPos(&p);
        if (p.x < box.left || p.x >= box.right || p.y < box.top || p.y >= box.bottom) break;
        // The short sleep keeps this polling loop from using a whole processor.
        win32::Sleep(1);
    }

    auto* mime = new QMimeData;
    for (const auto& [type, bytes] : GetOffer(allowed).formats)
        mime->setData(QString::fromStdString(type), QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    Qt::DropActions actions;
    if (allowed & DROPEFFECT_COPY) actions |= Qt::CopyAction;
    if (allowed & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
    if (allowed & DROPEFFECT_LINK) actions |= Qt::LinkAction;
    QDrag drag(qApp);
    // The drag takes ownership of the MIME data, so it is not deleted here.
    drag.setMimeData(mime);
    // Runs until the drop or cancellation. Copy is proposed as the default action whenever it is
    // allowed.
    switch (drag.exec(actions, (allowed & DROPEFFECT_COPY) ? Qt::CopyAction : Qt::IgnoreAction)) {
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::MoveAction: return DROPEFFECT_MOVE;
    case Qt::LinkAction: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
    }
}

DROPEFFECT AfxDragTextCopy(const CString& text)
{
    COleDataSource source;
    const size_t n = static_cast<size_t>(text.GetLength());
    // One extra unit is for the terminating zero: "abc" takes (3 + 1) * 2 = 8 bytes.
    if (HGLOBAL u = GlobalAlloc(GMEM_MOVEABLE, (n + 1) * 2)) {
        auto* p = static_cast<char16_t*>(GlobalLock(u));
        std::memcpy(p, text.GetString(), n * 2);
        p[n] = 0;
        GlobalUnlock(u);
        // The block now belongs to the source, so there is no GlobalFree here.
        source.CacheGlobalData(CF_UNICODETEXT, u);
    }
    const std::string ansi = text.ToCodePage(win32::CP_ACP);
    if (HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, ansi.size() + 1)) {
        auto* p = static_cast<char*>(GlobalLock(a));
        std::memcpy(p, ansi.c_str(), ansi.size() + 1);
        GlobalUnlock(a);
        source.CacheGlobalData(CF_TEXT, a);
    }
    return source.DoDragDrop(DROPEFFECT_COPY);
}
