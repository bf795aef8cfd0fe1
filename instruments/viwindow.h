#pragma once
// The instrument window: the view plus the window side of the event sink through which the card
// object shows, hides, polls and closes the instrument and writes it into the instrument setup
// stream.
#include "hardware/instrumentwindow.h"
#include "hardware/vieventsink.h"
#include "instruments/viview.h"

class CFile;
class CInterfaceVI;

class CVIWindow : public CVIView, public CVIEventSink, public IInstrumentWindow
{
public:
    static constexpr DWORD kDestroyWaitMs = 2000;  // longest wait for the worker's last step

    CVIWindow();
    ~CVIWindow() override;

    // A file that keeps the instrument's own settings between openings; none in the base.
    virtual CFile* GetStateFile() { return nullptr; }

    // Creates the window (caption, system menu, minimise box) owned by parent; hidden.
    BOOL CreateInstrumentWindow(CWnd* parent);
    // The card object the window is registered with; its worker delivers the last step.
    void SetHost(CInterfaceVI* host) override { m_host = host; }
    CInterfaceVI* GetHost() const { return m_host; }

    BOOL OnLayoutLoaded() override;

    // -- what the card object opens it through ---------------------------------------------------
    CVIEventSink* GetSink() override { return this; }
    // Over the program's main window, else the active window.
    bool CreateInstrumentWindow() override;
    void LoadLayout(CArchive& ar) override { CVIView::LoadLayout(ar); }
    BOOL OnInitInstrument() override { return CVIView::OnInitInstrument(); }
    void PlaceWindow(int x, int y, int cascade) override;
    void ShowNormal() override;
    // Only for a window the card object has not registered (it refused to be shown).
    void DestroyInstrument() override;

    // -- the event sink ------------------------------------------------------------------------
    CString GetTitle() override;
    void Show(bool show) override;
    void ToggleVisible() override;
    bool IsVisible() override;
    bool OnEvent(int code, CStreamIO* stream) override;
    void SerializeWindow(CArchive& ar) override;

protected:
    LRESULT DeliverMessage(UINT message, WPARAM wParam, LPARAM lParam, bool synchronous) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;
    void OnPressEnded() override;

    void OnSize(UINT type, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* mmi);
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnClose();
    void OnDestroy();
    BOOL OnHelpInfo(HELPINFO* info);

    // Restores or saves the instrument's settings through GetStateFile.
    void LoadState();
    void SaveState();
    // Waits until the card object has taken the last step with the instrument; takes it here
    // when no worker will. False when the wait ran out.
    bool WaitUntilClosed();

private:
    CInterfaceVI* m_host = nullptr;
    bool m_closePending = false;
    bool m_keepObject = false;  // the worker may still use it: the window goes, the object stays
    bool m_deferDelete = false; // the card object holds it outside its list: it goes afterwards

    DECLARE_MESSAGE_MAP()
};
