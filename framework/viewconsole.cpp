/*
 * Shows a scrolling text console in a view or a child control and collects typed lines. The text
 * lies in one fixed buffer in which a zero ends each finished line, and the unfinished line
 * follows the last zero. Output goes through AppendText, which makes room by dropping the oldest
 * lines, interprets control characters and moves the visible part along if it follows the output.
 * Line count, current line start, column and first visible line are kept beside the buffer, so
 * every change to the text must update them together. Typed characters go to a separate input
 * line, which is announced to the parent on Enter.
 */
#include "framework/viewconsole.h"

#include "framework/backbufferdc.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/win32/codepage.h"
#include "resources/praxium/ids/framework_misc.h"

#include <algorithm>
#include <cstring>
#include <vector>

IMPLEMENT_DYNCREATE(CViewConsole, CView)
IMPLEMENT_DYNCREATE(CViewConsoleCtrl, CViewConsole)

namespace {
// One formatting buffer for all consoles (interface thread only).
char16_t g_printfBuffer[CViewConsole::PrintfLimit];
}  // namespace

// The buffer starts zeroed, so the character after the used part is a zero from the beginning. The
// other functions keep that up.
CViewConsole::CViewConsole()
    : m_background(::GetSysColor(COLOR_WINDOW)), m_text(new char16_t[BufferSize]())
{
    m_logFont.lfHeight = -14;
    m_logFont.lfWeight = FW_NORMAL;
    m_logFont.lfCharSet = DEFAULT_CHARSET;
    m_logFont.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::u16string_view face = u"Courier New";
    std::copy(face.begin(), face.end(), m_logFont.lfFaceName);
}

CViewConsole::~CViewConsole() = default;

BOOL CViewConsole::PreCreateWindow(CREATESTRUCT& cs)
{
    // Both bars are part of the window from the start, as the scroll functions set their range and
    // position directly.
    cs.style |= WS_HSCROLL | WS_VSCROLL;
    return CView::PreCreateWindow(cs);
}

// ---- the text ----------------------------------------------------------------------------------

void CViewConsole::MakeRoom(int count)
{
    if (m_used + count + 8 < BufferSize) return;
    // Rounds up to the next multiple of 256 above count, so that a run of short outputs does not
    // move the whole buffer each time: 10 drops at least 256 characters and 300 at least 512.
    int drop = std::max(256, (count + 256) / 256 * 256);
    DropFront(drop);
}

void CViewConsole::DropFront(int atLeast)
{
    // never more than the buffer holds; then on to the end of the line the cut falls in
    int cut = std::min(atLeast, m_used);
    while (cut < m_used && cut > 0 && m_text[cut - 1] != 0) ++cut;
    // Nothing is stored, so there is nothing to drop.
    if (cut <= 0) return;
    int droppedLines = 0;
    for (int i = 0; i < cut; ++i)
        if (m_text[i] == 0) ++droppedLines;
    std::memmove(m_text.get(), m_text.get() + cut, static_cast<size_t>(m_used - cut) * sizeof(char16_t));
    // Clears the places the move left behind, including the old ending zero.
    std::fill(m_text.get() + (m_used - cut), m_text.get() + m_used + 1, u'\0');
    m_used -= cut;
    if (cut <= m_lineStart) {
        // only finished lines went: the current one keeps its column
        m_lines -= droppedLines;
        m_lineStart -= cut;
    } else {
        // The cut went past the start of the current line. That line holds no zero, so the cut ran
        // on to the end and the buffer is now empty; the counters start afresh.
        Recount();
    }
    // The view moves back by the dropped lines and so stays on the same text. If that text is gone
    // it goes to the oldest line left.
    m_firstLine = std::clamp(m_firstLine - droppedLines, 0, m_lines);
    m_firstLineStart = LineStartOf(m_firstLine);
    if (m_hWnd) Invalidate(FALSE);
}

// Rebuilds the line count, the start of the current line and the column from the text alone. It
// states how the three relate: one line per zero, and the column is the distance from the last
// zero to the end.
void CViewConsole::Recount()
{
    m_lines = 0;
    m_lineStart = 0;
    for (int i = 0; i < m_used; ++i)
        if (m_text[i] == 0) {
            ++m_lines;
            m_lineStart = i + 1;
        }
    m_column = m_used - m_lineStart;
}

// Walks from whichever end is nearer, as no index of line starts is kept. Line m_lines is the
// unfinished one and starts at m_lineStart; numbers outside the range are clamped.
int CViewConsole::LineStartOf(int line) const
{
    line = std::clamp(line, 0, m_lines);
    if (line > m_lines / 2) {
        // nearer the end: back from the current line
        int pos = m_lineStart;
        for (int l = m_lines; l > line; --l) {
            --pos;  // onto the end of the line before
            while (pos > 0 && m_text[pos - 1] != 0) --pos;
        }
        return pos;
    }
    int pos = 0;
    for (int l = 0; l < line && pos < m_used; ++pos)
        if (m_text[pos] == 0) ++l;
    return pos;
}

void CViewConsole::EndLine()
{
    // Two places are needed, one for the line end and one for the zero behind it. The drop may
    // change m_used, m_lines and m_lineStart, so it must come before they are used.
    if (m_used + 2 >= BufferSize) DropFront(256);
    m_text[m_used++] = 0;
    m_text[m_used] = 0;
    ++m_lines;
    m_lineStart = m_used;
    m_column = 0;
}

void CViewConsole::Store(char16_t ch)
{
    // A full line is ended before the next character goes in, so no line grows beyond LineLimit
    // and a long one continues on the next.
    if (m_column > LineLimit - 1) EndLine();
    // control characters may write more than one character each: room is checked as they come
    if (m_used + 2 >= BufferSize) DropFront(256);
    m_text[m_used++] = ch;
    m_text[m_used] = 0;
    ++m_column;
}

void CViewConsole::Put(char16_t ch)
{
    switch (ch) {
    case 0:
        break;  // a zero would read as a line end
    case 7:
        ::MessageBeep(0);
        break;
    case 8:
        // Backspace works within the current line only and does not join it to the line before.
        if (m_column > 0) {
            m_text[--m_used] = 0;
            --m_column;
        }
        break;
    case 9:
        // Writes at least one blank: from column 3 five blanks lead to column 8, and from column 8
        // eight lead to 16.
        do Store(u' ');
        while (m_column % 8 != 0);
        break;
    case 10:
    // Both characters end a line by themselves, so a pair of them leaves an empty line in between.
    case 13:
        EndLine();
        break;
    case 27:
        // Escape wipes the current line. The zeros restore the cleared state behind the used part.
        std::fill(m_text.get() + m_lineStart, m_text.get() + m_used, u'\0');
        m_used = m_lineStart;
        m_column = 0;
        break;
    default:
        Store(ch);
    }
}

void CViewConsole::AppendText(const char16_t* text, int count)
{
    if (!text || count <= 0) return;
    // of a run longer than the buffer only the newest characters that fit are kept
    constexpr int Fits = BufferSize - 8 - 1;
    if (count > Fits) {
        text += count - Fits;
        count = Fits;
    }
    // Room is made once for the whole run, before the line count is noted for the comparison
    // below.
    MakeRoom(count);
    const int lines = m_lines;
    for (int i = 0; i < count; ++i) Put(text[i]);
    if (!m_hWnd) return;
    if (m_lines != lines) ::SetScrollRange(m_hWnd, SB_VERT, 1, m_lines + 1, FALSE);
    if (m_followOutput) {
        if (m_lines >= m_firstLine + m_visibleLines || m_lines < m_firstLine) {
            m_firstLine = std::max(0, m_lines - (m_visibleLines + 1) / 2);
            m_firstLineStart = LineStartOf(m_firstLine);
        }
        if (m_column < m_firstColumn || m_column >= m_firstColumn + m_visibleColumns)
            m_firstColumn = std::clamp(m_column - (m_visibleColumns + 1) / 2, 0, LineLimit - 1);
        Invalidate(FALSE);
        UpdateScrollBars();
    }
}

// Text beyond PrintfLimit - 1 characters is cut, and the return value is the number of characters
// actually passed on.
int CViewConsole::AppendFormatted(const CString& text)
{
    int n = std::min(text.GetLength(), PrintfLimit - 1);
    std::copy(text.GetString(), text.GetString() + n, g_printfBuffer);
    g_printfBuffer[n] = 0;
    AppendText(g_printfBuffer, n);
    return n;
}

// Empties the text and returns the view to its origin. The input line is separate and keeps what
// has been typed.
void CViewConsole::Clear()
{
    std::fill(m_text.get(), m_text.get() + BufferSize, u'\0');
    m_used = m_lineStart = m_lines = m_column = 0;
    m_firstLine = m_firstColumn = m_firstLineStart = 0;
    if (!m_hWnd) return;
    ::SetScrollRange(m_hWnd, SB_VERT, 1, 1, FALSE);
    ::SetScrollPos(m_hWnd, SB_VERT, 1, TRUE);
    ::SetScrollPos(m_hWnd, SB_HORZ, 1, TRUE);
    Invalidate(FALSE);
    PlaceCaret();
}

CString CViewConsole::GetLine(int index) const
{
    // Index m_lines is valid and gives the unfinished line; any other number outside the range
    // gives an empty string.
    if (index < 0 || index > m_lines) return CString();
    int start = LineStartOf(index);
    int end = start;
    while (end < m_used && m_text[end] != 0) ++end;
    return CString(std::u16string(m_text.get() + start, m_text.get() + end).c_str());
}

// During OnInputLine this is the line just entered, as OnChar empties it only after that call
// returns.
CString CViewConsole::GetLineBuffer() const
{
    return CString(std::u16string(m_input, m_input + m_inputLength).c_str());
}

void CViewConsole::OnInputLine()
{
    // The message is sent, not posted, so the parent can fetch the line with GetLineBuffer before
    // it is emptied. The command carries this window's control ID.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

void CViewConsole::CopyAllToClipboard()
{
    std::u16string all;
    all.reserve(static_cast<size_t>(m_lineStart + 2 * m_lines));
    // Stops at the start of the current line, so only finished lines are copied. Each stored zero
    // becomes a carriage return and a line feed.
    for (int i = 0; i < m_lineStart; ++i) {
        if (m_text[i] == 0) all += u"\r\n";
        else all += m_text[i];
    }
    auto place = [this](UINT format, const void* bytes, size_t size, bool emptyFirst) {
        if (!::OpenClipboard(m_hWnd)) {
            AfxMessageBox(IDS_CLIPBOARD_BUSY, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // Only the first format empties the clipboard. Doing it again would remove the Unicode
        // text placed just before.
        if (emptyFirst) ::EmptyClipboard();
        if (HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, size)) {
            std::memcpy(::GlobalLock(mem), bytes, size);
            ::GlobalUnlock(mem);
            // After a successful call the system owns the memory, so it is freed here only on
            // failure.
            if (!::SetClipboardData(format, mem)) ::GlobalFree(mem);
        }
        ::CloseClipboard();
    };
    place(CF_UNICODETEXT, all.c_str(), (all.size() + 1) * sizeof(char16_t), true);
    std::string ansi = win32::Utf16ToCodePage(all, win32::CP_ACP);
    place(CF_TEXT, ansi.c_str(), ansi.size() + 1, false);
}

void CViewConsole::Serialize(CArchive& ar)
{
    // Saving only: an archive opened for loading is left unread. The text goes out as plain 16-bit
    // characters without a count, including the unfinished line.
    if (!ar.IsStoring()) return;
    for (int i = 0; i < m_used; ++i) {
        if (m_text[i] == 0) ar << static_cast<WORD>(13) << static_cast<WORD>(10);
        else ar << static_cast<WORD>(m_text[i]);
    }
}

// ---- the window --------------------------------------------------------------------------------

void CViewConsole::Measure()
{
    if (!m_font.GetSafeHandle()) m_font.CreateFontIndirect(&m_logFont);
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    HGDIOBJ old = ::SelectObject(dc, m_font.GetSafeHandle());
    TEXTMETRICW tm{};
    if (::GetTextMetricsW(dc, &tm)) {
        // At least 1, because OnSize divides by both sizes.
        m_charWidth = std::max<int>(1, tm.tmAveCharWidth);
        m_lineHeight = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
}

void CViewConsole::OnSize()
{
    CRect rc;
    GetClientRect(&rc);
    // Whole cells only, and never negative when the window is smaller than a scroll bar.
    m_visibleColumns = std::max(0, (rc.Width() - ::GetSystemMetrics(SM_CXVSCROLL)) / m_charWidth);
    m_visibleLines = std::max(0, (rc.Height() - ::GetSystemMetrics(SM_CYHSCROLL)) / m_lineHeight);
    PlaceCaret();
}

// Scroll positions count from 1 while lines and columns count from 0. Every place that sets or
// reads a bar therefore adds or takes away 1.
void CViewConsole::OnInitialUpdate()
{
    ::SetScrollRange(m_hWnd, SB_VERT, 1, m_lines + 1, FALSE);
    ::SetScrollRange(m_hWnd, SB_HORZ, 1, LineLimit, FALSE);
    UpdateScrollBars();
    SetFocus();
}

void CViewConsole::UpdateScrollBars()
{
    // A bar is set only when its position differs, which spares it a redraw on every output.
    if (::GetScrollPos(m_hWnd, SB_VERT) != m_firstLine + 1) ::SetScrollPos(m_hWnd, SB_VERT, m_firstLine + 1, TRUE);
    if (::GetScrollPos(m_hWnd, SB_HORZ) != m_firstColumn + 1)
        ::SetScrollPos(m_hWnd, SB_HORZ, m_firstColumn + 1, TRUE);
}

void CViewConsole::OnDraw(CDC* dc)
{
    if (!dc) return;
    CBackBufferDC buffer(dc, nullptr);
    buffer.FillSolid(m_background);
    CRect clip = buffer.GetBufferRect();
    CFont* oldFont = buffer.SelectObject(&m_font);
    buffer.SetBkMode(TRANSPARENT);
    buffer.SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
    const int most = m_visibleColumns + 2;
    // A fixed advance for each character keeps the text on the grid of m_charWidth that PlaceCaret
    // uses, even if a glyph has another width.
    std::vector<INT> dx(static_cast<size_t>(std::max(most, 1)), m_charWidth);
    int pos = m_firstLineStart;
    // The second condition lets the unfinished line take part even when it is empty and begins at
    // the end of the text.
    for (int line = m_firstLine; pos < m_used || (pos == m_used && line == m_lines); ++line) {
        int start = pos;
        while (pos < m_used && m_text[pos] != 0) ++pos;
        int y = (line - m_firstLine) * m_lineHeight;
        if (y >= clip.bottom) break;
        // Lines above the clip area are skipped but still walked over, as the next start is found
        // only by passing the line end. Text left of the first visible column is left out.
        if (y + m_lineHeight > clip.top && pos - start > m_firstColumn) {
            // n must not exceed most, since dx holds only that many advances.
            int n = std::min(pos - start - m_firstColumn, most);
            buffer.ExtTextOut(0, y, 0, nullptr, m_text.get() + start + m_firstColumn, static_cast<UINT>(n), dx.data());
        }
        if (pos >= m_used) break;
        ++pos;  // the line end
    }
    buffer.SelectObject(oldFont);
    PlaceCaret();
}

// Puts the caret at the end of the unfinished line, or hides it when that cell is outside the
// visible part. It does nothing while the window has no caret, so any change of text or view may
// call it.
void CViewConsole::PlaceCaret()
{
    if (!m_hasCaret) return;
    int col = m_column - m_firstColumn, row = m_lines - m_firstLine;
    bool inside = col >= 0 && col < m_visibleColumns && row >= 0 && row < m_visibleLines;
    if (inside) {
        ::SetCaretPos(col * m_charWidth, row * m_lineHeight);
        // ShowCaret and HideCaret add up, so m_caretShown makes sure that each call is matched by
        // one of the other kind.
        if (!m_caretShown) ::ShowCaret(m_hWnd);
        m_caretShown = true;
    } else if (m_caretShown) {
        ::HideCaret(m_hWnd);
        m_caretShown = false;
    }
}

void CViewConsole::ScrollTo(bool vertical, int position)
{
    // A reference, so the assignments below change m_firstLine or m_firstColumn itself.
    int& current = vertical ? m_firstLine : m_firstColumn;
    position = std::clamp(position, 0, vertical ? m_lines : LineLimit - 1);
    int delta = position - current;
    if (delta != 0) {
        if (vertical) {
            // the first line's start moves line by line
            int pos = m_firstLineStart;
            for (int l = current; l < position; ++l) {
                while (pos < m_used && m_text[pos] != 0) ++pos;
                // Steps over the line end onto the first character of the next line.
                if (pos < m_used) ++pos;
            }
            for (int l = current; l > position; --l) {
                --pos;  // onto the end of the line before
                while (pos > 0 && m_text[pos - 1] != 0) --pos;
            }
            // The line number and its start must both be stored before the window scrolls, since
            // OnDraw reads them for the strip that becomes free.
            m_firstLineStart = std::max(0, pos);
            current = position;
            ::ScrollWindow(m_hWnd, 0, -delta * m_lineHeight, nullptr, nullptr);
        } else {
            current = position;
            ::ScrollWindow(m_hWnd, -delta * m_charWidth, 0, nullptr, nullptr);
        }
    }
    ::SetScrollPos(m_hWnd, vertical ? SB_VERT : SB_HORZ, current + 1, TRUE);
    // Paints the uncovered strip at once, so that quick scrolling does not pile up unpainted
    // parts.
    UpdateWindow();
    PlaceCaret();
}

// Serves both bars with one switch, because the horizontal codes have the same values as the
// vertical ones. Targets may lie outside the text, as ScrollTo clamps them.
void CViewConsole::Scroll(bool vertical, UINT code, int thumb)
{
    int current = vertical ? m_firstLine : m_firstColumn;
    // Paging down keeps one line of the old page in sight; sideways it moves by half a window.
    int page = vertical ? m_visibleLines - 1 : m_visibleColumns / 2;
    int end = vertical ? m_lines : LineLimit;
    switch (code) {
    case SB_LINEUP: ScrollTo(vertical, current - 1); break;
    case SB_LINEDOWN: ScrollTo(vertical, current + 1); break;
    case SB_PAGEUP: ScrollTo(vertical, current - page); break;
    case SB_PAGEDOWN: ScrollTo(vertical, current + page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: ScrollTo(vertical, thumb - 1); break;
    // Going back by the full length from anywhere ends at or below 0, which clamps to the start.
    // The bottom case works the same way towards the end.
    case SB_TOP: ScrollTo(vertical, current - end); break;
    case SB_BOTTOM: ScrollTo(vertical, current + end); break;
    default: break;  // end scroll
    }
}

void CViewConsole::OnKeyDown(UINT key)
{
    switch (key) {
    case VK_PRIOR: Scroll(true, SB_PAGEUP, 0); break;
    case VK_NEXT: Scroll(true, SB_PAGEDOWN, 0); break;
    case VK_HOME:
        Scroll(true, SB_TOP, 0);
        Scroll(false, SB_TOP, 0);
        break;
    case VK_END:
        // Goes to the last line but back to the first column, where its text begins.
        Scroll(true, SB_BOTTOM, 0);
        Scroll(false, SB_TOP, 0);
        break;
    case VK_UP: Scroll(true, SB_LINEUP, 0); break;
    case VK_DOWN: Scroll(true, SB_LINEDOWN, 0); break;
    case VK_LEFT: Scroll(false, SB_LINELEFT, 0); break;
    case VK_RIGHT: Scroll(false, SB_LINERIGHT, 0); break;
    default: break;
    }
}

void CViewConsole::OnChar(char16_t ch)
{
    // The echo takes the same path as program output, so a typed backspace or Enter has its usual
    // effect on the text shown.
    if (m_echoInput) AppendText(&ch, 1);
    if (ch == 8) {
        if (m_inputLength > 0) --m_inputLength;
    } else if (ch == 13) {
        // The line is ended and announced first and emptied afterwards. The other order would
        // leave the parent nothing to read.
        m_input[m_inputLength] = 0;
        OnInputLine();
        // Characters are taken up to InputLimit, so m_input needs one more place for the ending
        // zero.
        m_inputLength = 0;
    } else if (m_inputLength < InputLimit) {
        m_input[m_inputLength++] = ch;
    } else {
        ::MessageBeep(0);
    }
    m_input[m_inputLength] = 0;
}

BOOL CViewConsole::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (nID == ID_CONSOLE_CLEAR && nCode == CN_COMMAND) {
        // With pHandlerInfo set the caller only asks whether the command is handled, so the answer
        // is given without clearing anything.
        if (!pHandlerInfo) Clear();
        return TRUE;
    }
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT CViewConsole::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: {
        LRESULT r = CView::WindowProc(msg, wp, lp);
        // The character size must be known before the first WM_SIZE works out the visible lines
        // and columns.
        Measure();
        return r;
    }
    // OnDraw fills the whole background in its buffer, so erasing beforehand would only cause
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
        CView::WindowProc(msg, wp, lp);
        OnSize();
        return 0;
    case WM_CHAR: OnChar(static_cast<char16_t>(wp)); return 0;
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wp)); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        Scroll(msg == WM_VSCROLL, LOWORD(wp), static_cast<SHORT>(HIWORD(wp)));
        return 0;
    case WM_SETFOCUS:
        CView::WindowProc(msg, wp, lp);
        // The caret is shared by the windows of a thread, so it is made when the focus arrives and
        // destroyed when it leaves. A new caret starts hidden, hence m_caretShown is false before
        // PlaceCaret.
        m_hasCaret = ::CreateCaret(m_hWnd, nullptr, 2, m_lineHeight) != FALSE;
        m_caretShown = false;
        PlaceCaret();
        return 0;
    case WM_KILLFOCUS:
        if (m_caretShown) ::HideCaret(m_hWnd);
        if (m_hasCaret) ::DestroyCaret();
        m_caretShown = m_hasCaret = false;
        return CView::WindowProc(msg, wp, lp);
    // Inside a dialog this keeps Enter, Tab and the arrow keys coming here instead of moving
    // between controls.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS;
    default: return CView::WindowProc(msg, wp, lp);
    }
}

// ---- as a child control ------------------------------------------------------------------------

CViewConsoleCtrl::CViewConsoleCtrl() { m_bSelfDelete = false; }

// Goes straight to the window base class and then calls OnInitialUpdate itself, to set up the
// scroll ranges. That call also takes the focus.
BOOL CViewConsoleCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::Create(nullptr, u"", style | WS_CHILD, rect, parent, id)) return FALSE;
    OnInitialUpdate();
    return TRUE;
}

LRESULT CViewConsoleCtrl::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_MOUSEACTIVATE:
        SetFocus();
        // Calls the default procedure directly and so passes by the handling of both view classes.
        return CWnd::DefWindowProc(msg, wp, lp);
    case WM_DESTROY:
        // The window may go while it still has the focus. Clearing both flags keeps a later
        // WM_KILLFOCUS from destroying the caret a second time.
        if (m_hasCaret) ::DestroyCaret();
        m_caretShown = m_hasCaret = false;
        return CWnd::DefWindowProc(msg, wp, lp);
    default: return CViewConsole::WindowProc(msg, wp, lp);
    }
}
