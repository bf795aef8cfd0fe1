#pragma once
// Selection-list items: statements, each with a list of the same options and one correct index.
#include "assessment/itemqa.h"

class CComboBoxQA : public CItemQA
{
    DECLARE_DYNAMIC(CComboBoxQA)
public:
    CComboBoxQA() = default;

    void LoadWizardXml(const XmlNode& node) override;
    void ExchangeXml(XmlArchive& ar) override;
    void WriteMarkup(CString& output) override;
    void CollectTexts(CStringArray& texts) override;
    bool TranslateTexts(const CStringArray& source, const CStringArray& target) override;
    bool CreateDefaultConditions() override;
    bool FillSolution(CResultQA& result) override;

    // 1: one feedback per wrong statement; anything else: one for the whole item
    int m_evalMode = 0;
    std::vector<CString> m_statements;
    std::vector<int> m_correct;  // one per statement
    std::vector<CString> m_options;

private:
    void ReadData(const XmlNode& parent);
};
