#pragma once
// Property sheets with pages from dialog templates, and tooltips for controls and areas.
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dialog.h"

#include <memory>
#include <vector>

class CPropertySheet;

class CPropertyPage : public CDialog
{
public:
    CPropertyPage() = default;
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);
    // Called when the page is shown; false keeps the previous page.
    virtual BOOL OnSetActive() { return TRUE; }
    // Called before another page is shown or the sheet closes; false keeps this page (data
    // exchange failed).
    virtual BOOL OnKillActive() { return UpdateData(TRUE); }
    virtual BOOL OnApply() { return TRUE; }
    void OnOK() override {}
    void OnCancel() override {}
    void SetModified(BOOL changed = TRUE);
    BOOL IsModified() const { return m_bModified; }
    CString GetCaption() const;
    void SetCaption(const CString& c) { m_strCaption = c; }
    CPropertySheet* GetSheet() const { return m_pSheet; }
    // the template in memory, for pages built at run time
    void SetTemplate(const std::vector<BYTE>& bytes) { m_template = bytes; }
    bool EnsureCreated(CWnd* parent);

    CPropertySheet* m_pSheet = nullptr;
    UINT m_nCaptionId = 0;

protected:
    BOOL m_bModified = FALSE;
    CString m_strCaption;
};

class CPropertySheet : public CWnd
{
public:
    explicit CPropertySheet(LPCTSTR caption = nullptr, CWnd* parent = nullptr, UINT selectPage = 0);
    explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_active; }
    BOOL SetActivePage(int index);
    void SetTitle(LPCTSTR title) { m_caption = title; }
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    // OK and Apply: every created page is asked; false when a page refused.
    BOOL Apply();
    void CancelToClose() {}
    void OnPageModified();

    CWnd* m_pParentWnd = nullptr;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void Layout();
    std::vector<CPropertyPage*> m_pages;
    CString m_caption;
    int m_active = -1;
    UINT m_select = 0;
    CTabCtrl m_tab;
    CButton m_ok, m_cancel, m_apply;
    HFONT m_font = nullptr;
};

constexpr UINT ID_APPLY_NOW = 0x3021;

// Tooltips: text for a control, or for a rectangle of a window.
class CToolTipCtrl
{
public:
    CToolTipCtrl() = default;
    ~CToolTipCtrl();
    BOOL Create(CWnd* parent, DWORD style = 0);
    BOOL AddTool(CWnd* tool, LPCTSTR text, LPCRECT rect = nullptr, UINT_PTR toolId = 0);
    BOOL AddTool(CWnd* tool, UINT textId, LPCRECT rect = nullptr, UINT_PTR toolId = 0);
    void DelTool(CWnd* tool, UINT_PTR toolId = 0);
    void UpdateTipText(LPCTSTR text, CWnd* tool, UINT_PTR toolId = 0);
    void Activate(BOOL active);
    void RelayEvent(MSG*) {}  // the toolkit follows the mouse itself
    int SetMaxTipWidth(int width);
    // The text a tooltip would show at a point of the tool window (for tests), empty for none.
    CString TextAt(CWnd* tool, POINT clientPt) const;
    struct Tool
    {
        HWND wnd;
        UINT_PTR id;
        bool whole;
        RECT rect;
        CString text;
    };

private:
    std::vector<Tool> m_tools;
    bool m_active = true;
    int m_maxWidth = -1;
    void* m_filter = nullptr;
    friend class TipFilter;
};
