/*
 * Declares the dialog window class and the exchange object that moves values between a dialog's
 * controls and variables. A dialog runs modally through DoModal or modeless through Create or
 * CreateIndirect, and InitModalIndirect supplies a memory template for the modal route. One
 * CDataExchange is passed through a run of DDX_ and DDV_ calls: its direction flag decides which
 * way the DDX_ calls copy, and its last-control fields connect a check to the control handled
 * before it.
 */
#pragma once
// Dialogs from DIALOG/DIALOGEX templates, modal and modeless, with data exchange and validation.
#include "platform/mfc/ui/app.h"

#include <vector>

class CDialog : public CWnd
{
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(LPCTSTR templateName, CWnd* parent = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // A template in memory (DIALOG or DIALOGEX bytes).
    BOOL CreateIndirect(const std::vector<BYTE>& tmpl, CWnd* parent = nullptr);
    BOOL InitModalIndirect(const std::vector<BYTE>& tmpl, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnSetFont(HFONT) {}

    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* control);
    void SetDefID(UINT id);
    DWORD GetDefID() const;
    void MapDialogRect(LPRECT rect) const;
    void SetHelpID(UINT id) { m_nIDHelp = id; }
    BOOL PreTranslateMessage(MSG* msg) override;

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    LRESULT HandleInitDialog(WPARAM, LPARAM);
    // Goes through the virtual OnOK, so an override in a derived class runs even when the call
    // arrives by this non-virtual name; OnCancelCommand does the same for OnCancel.
    void OnOKCommand() { OnOK(); }
    void OnCancelCommand() { OnCancel(); }
    bool LoadTemplate();
    std::vector<BYTE> m_template;
    bool m_modal = false;
    DECLARE_MESSAGE_MAP()
};

using CDialogEx = CDialog;

// Data exchange between dialog controls and member variables.
class CDataExchange
{
public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate);
    // TRUE reads the controls into the variables and validates; FALSE writes the variables out to
    // the controls.
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    UINT m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;

    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Gives the failing control the focus (an edit gets its text selected) and ends the exchange.
    [[noreturn]] void Fail();
};

void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, short& value);
void DDX_Text(CDataExchange* dx, int id, BYTE& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// A pointer rather than a reference: BOOL is an int typedef, so BOOL& would have the same
// signature as the int& form above.
void DDX_Check(CDataExchange* dx, int id, BOOL* value);
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBString(CDataExchange* dx, int id, CString& value);
void DDX_LBStringExact(CDataExchange* dx, int id, CString& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);
void DDX_Scroll(CDataExchange* dx, int id, int& value);
void DDX_Slider(CDataExchange* dx, int id, int& value);
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// The DDV_ checks get no control id, so each has to come right after the DDX_ call for the value
// it checks; the control at fault is then the last one prepared.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* dx, long value, long minVal, long maxVal);
void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD minVal, DWORD maxVal);
void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double minVal, double maxVal);
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE minVal, BYTE maxVal);
