#pragma once
// The formula entry dialog: the formula is typed with the help of character and function
// buttons and is compiled before it is accepted.
#include "framework/forcomp.h"
#include "platform/mfc/ui/dialog.h"

#include <memory>

class CFormInDialog : public CDialog
{
public:
    // The dialog owns the compiler (a new CForComp when none is given).
    explicit CFormInDialog(CForComp* compiler = nullptr, CWnd* parent = nullptr);
    ~CFormInDialog() override;

    void SetFormula(const CString& formula) { m_formula = formula; }
    // The accepted formula; empty when the user accepted an empty text.
    const CString& GetFormula() const { return m_formula; }
    CForComp& GetCompiler() { return *m_compiler; }

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    // Puts text after the end of the selection and the caret caretOffset characters after the
    // insertion point; the edit takes the focus.
    void InsertText(const CString& text, int caretOffset);
    void OnCharacterButton(UINT id);
    void OnFunctionButton(UINT id);
    void OnClear();

    std::unique_ptr<CForComp> m_compiler;
    CString m_formula;

    DECLARE_MESSAGE_MAP()
};
