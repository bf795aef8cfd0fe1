#pragma once
// A please-wait window with a running clip, shown modeless on the caller's thread while the
// caller works in steps; each text update keeps the window painted and responsive.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dialog.h"

class CAnimDialog : public CDialog
{
public:
    static constexpr UINT AnimationId = 556, TextId = 101;

    CAnimDialog(UINT templateId, UINT clipId, CWnd* parent = nullptr);
    ~CAnimDialog() override;

    // printf-style line in control 101, then the thread's messages and idle work
    template <class... A>
    void SetText(const char16_t* format, const A&... args)
    {
        CString s;
        s.Format(format, args...);
        Show(s);
    }
    template <class... A>
    void SetText(UINT formatId, const A&... args)
    {
        CString s;
        s.Format(formatId, args...);
        Show(s);
    }
    // false when the quit message arrived (it is posted again for the main loop)
    bool PumpMessages();
    bool IsCancelled() const { return m_cancelled; }
    bool IsUp() const { return m_hWnd != nullptr; }

protected:
    void OnCancel() override { m_cancelled = true; }  // Escape and Cancel never close it
    void OnOK() override {}

private:
    void Show(const CString& text);
    CAnimateCtrl m_anim;
    HWND m_owner = nullptr;
    bool m_ownerDisabled = false;
    bool m_cancelled = false;
};
