/*
 * Lets the user build a formula by typing and from button captions, and accepts it only once it
 * compiles. Character buttons insert their caption, function buttons first pass it through the
 * compiler's CompleteName, and both end in InsertText. OnOK either shows the compile error and
 * leaves the dialog open, or stores the text and closes.
 */
#include "framework/formindialog.h"

#include "platform/mfc/ui/controls.h"
#include "platform/win32/kernel.h"

BEGIN_MESSAGE_MAP(CFormInDialog, CDialog)
ON_CONTROL_RANGE(BN_CLICKED, 20, 254, OnCharacterButton)
ON_CONTROL_RANGE(BN_CLICKED, 300, 400, OnFunctionButton)
ON_BN_CLICKED(IDC_FORMULA_CLEAR, OnClear)
END_MESSAGE_MAP()

CFormInDialog::CFormInDialog(CForComp* compiler, CWnd* parent)
    : CDialog(IDD_FORMULA, parent), m_compiler(compiler ? compiler : new CForComp)
{
}

CFormInDialog::~CFormInDialog() = default;

BOOL CFormInDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_FORMULA_EDIT, m_formula);
    return TRUE;
}

void CFormInDialog::InsertText(const CString& text, int caretOffset)
{
    auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_FORMULA_EDIT));
    if (!edit) return;
    int start = 0, end = 0;
    edit->GetSel(start, end);
    // the selection stays; the text goes after it
    edit->SetSel(end, end);
    edit->ReplaceSel(text);
    // end was read before the insertion: "SIN()" put at 10 with offset 4 leaves the caret at 14,
    // between the parentheses.
    edit->SetSel(end + caretOffset, end + caretOffset);
    edit->SetFocus();
}

void CFormInDialog::OnCharacterButton(UINT id)
{
    CString caption;
    if (CWnd* button = GetDlgItem(static_cast<int>(id))) button->GetWindowText(caption);
    if (!caption.IsEmpty()) InsertText(caption, 1);
}

void CFormInDialog::OnFunctionButton(UINT id)
{
    CString name;
    if (CWnd* button = GetDlgItem(static_cast<int>(id))) button->GetWindowText(name);
    int caret = 0;
    // A caption the compiler does not know as a function inserts nothing.
    if (!name.IsEmpty() && m_compiler->CompleteName(name, caret)) InsertText(name, caret);
}

void CFormInDialog::OnClear() { SetDlgItemText(IDC_FORMULA_EDIT, u""); }

void CFormInDialog::OnOK()
{
    CString text;
    GetDlgItemText(IDC_FORMULA_EDIT, text);
    // Empty text is accepted without compiling.
    if (!text.IsEmpty() && !m_compiler->Compile(text)) {
        win32::Beep();
        CString message;
        m_compiler->GetErrorText(message);
        SetDlgItemText(IDC_FORMULA_ERROR, message);
        if (auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_FORMULA_EDIT))) {
            edit->SetFocus();
            const int pos = m_compiler->GetErrorPosition();
            edit->SetSel(pos, pos);
        }
        return;
    }
    SetDlgItemText(IDC_FORMULA_ERROR, u"");
    // Written only on acceptance, so a cancelled dialog keeps the earlier formula.
    m_formula = text;
    CDialog::OnOK();
}
