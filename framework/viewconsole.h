#pragma once
// A terminal-like text view: output is appended to a bounded text buffer whose oldest lines give
// way, the view follows the end of the text, and typed characters are echoed and collected into
// an input line handed to the owner at Enter.
#include "platform/gdi/cdc.h"
#include "platform/mfc/ui/frame.h"

#include <memory>

// The edit command that empties a console ("Cu&t" in the menus).
constexpr UINT ID_CONSOLE_CLEAR = 57651;

class CViewConsole : public CView
{
    DECLARE_DYNCREATE(CViewConsole)

public:
    static constexpr int BufferSize = 65535;  // wide characters, line-end zeros included
    static constexpr int LineLimit = 127;     // characters a line holds
    static constexpr int InputLimit = 254;    // characters of the input line
    static constexpr int PrintfLimit = 1024;  // the shared formatting buffer, its zero included

    CViewConsole();
    ~CViewConsole() override;

    // Adds the characters at the end (control characters act on the text); a run longer than
    // the buffer keeps only its newest characters that fit.
    void AppendText(const char16_t* text, int count);
    // Formats (CString::Format rules) into the shared buffer, cut to it, and appends the result;
    // gives the number of characters appended.
    template <class... A>
    int Printf(const char16_t* format, const A&... args)
    {
        CString s;
        s.Format(format, args...);
        return AppendFormatted(s);
    }
    void Clear();
    void CopyAllToClipboard();
    CString GetLineBuffer() const;
    // Enter ended an input line: the parent gets WM_COMMAND with the view's id and 0.
    virtual void OnInputLine();
    // Storing only: every character as a 16-bit unit, each line end as carriage return and line
    // feed. Loading reads nothing.
    void Serialize(CArchive& ar) override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;

    // The state, for the owner and for tests.
    int GetUsed() const { return m_used; }
    int GetLineCount() const { return m_lines; }  // finished lines; the current line's index
    int GetColumn() const { return m_column; }
    int GetFirstVisibleLine() const { return m_firstLine; }
    int GetFirstVisibleColumn() const { return m_firstColumn; }
    int GetVisibleLines() const { return m_visibleLines; }
    int GetVisibleColumns() const { return m_visibleColumns; }
    int GetCharWidth() const { return m_charWidth; }
    int GetLineHeight() const { return m_lineHeight; }
    CString GetLine(int index) const;  // a finished line, or the current one at GetLineCount()
    const char16_t* GetBuffer() const { return m_text.get(); }

    bool m_followOutput = true;
    bool m_echoInput = true;
    COLORREF m_background;
    LOGFONT m_logFont{};

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    int AppendFormatted(const CString& text);
    void MakeRoom(int count);
    void DropFront(int atLeast);
    void Put(char16_t ch);
    void Store(char16_t ch);
    void EndLine();
    void Recount();
    int LineStartOf(int line) const;
    void Measure();
    void OnSize();
    void OnChar(char16_t ch);
    void OnKeyDown(UINT key);
    void Scroll(bool vertical, UINT code, int thumb);
    void ScrollTo(bool vertical, int position);
    void PlaceCaret();
    void UpdateScrollBars();

    std::unique_ptr<char16_t[]> m_text;
    int m_used = 0;
    int m_lineStart = 0;
    int m_lines = 0;
    int m_column = 0;
    int m_firstLine = 0, m_firstColumn = 0;
    int m_firstLineStart = 0;
    char16_t m_input[256] = {};
    WORD m_inputLength = 0;
    CFont m_font;
    int m_charWidth = 8, m_lineHeight = 16;
    int m_visibleColumns = 0, m_visibleLines = 0;
    bool m_caretShown = false, m_hasCaret = false;
};

// The console as a child control of another window; it stays with its object, not its window.
class CViewConsoleCtrl : public CViewConsole
{
    DECLARE_DYNCREATE(CViewConsoleCtrl)

public:
    CViewConsoleCtrl();
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
};
