#pragma once
// Gap-text items: a text whose placeholders {1}, {2}, ... are input fields or selection lists.
#include "assessment/itemqa.h"

struct CItemGapTextQA
{
    // 0 exact text, 1 text ignoring case, 2 numeric expression, 3 expression, 4 selection list
    int m_ident = 0;
    int m_kind = 0;
    // kind 4: the options and then the correct index, all separated by ";"
    CString m_text;
    int m_width = 3;

    // The condition that this gap, answer number n, is right (or, negated, wrong); empty for an
    // empty text.
    CString GetCondition(int n, bool negate) const;
};

class CGapTextQA : public CItemQA
{
    DECLARE_DYNAMIC(CGapTextQA)
public:
    CGapTextQA() = default;
    ~CGapTextQA() override;

    void LoadWizardXml(const XmlNode& node) override;
    void ExchangeXml(XmlArchive& ar) override;
    void WriteMarkup(CString& output) override;
    void CollectTexts(CStringArray& texts) override;
    bool TranslateTexts(const CStringArray& source, const CStringArray& target) override;
    bool CreateDefaultConditions() override;

    CString m_gapText;
    UINT m_evalMode = 0;
    std::vector<CItemGapTextQA*> m_gaps;  // owned
};
