/*
 * CChoiceQA does the loading, storing, markup and translation for both kinds of choice item, and
 * each subclass adds just the default conditions that carry the score.
 */
#pragma once
// Single- and multiple-choice items: a list of answers, each with its correct flag.
#include "assessment/itemqa.h"

struct CItemChoiceQA
{
    CString m_text;
    bool m_correct = false;
};

class CChoiceQA : public CItemQA
{
    DECLARE_DYNAMIC(CChoiceQA)
public:
    ~CChoiceQA() override;

    void LoadWizardXml(const XmlNode& node) override;
    void ExchangeXml(XmlArchive& ar) override;
    void WriteMarkup(CString& output) override;
    void CollectTexts(CStringArray& texts) override;
    bool TranslateTexts(const CStringArray& source, const CStringArray& target) override;
    bool FillSolution(CResultQA& result) override;

    std::vector<CItemChoiceQA*> m_answers;  // owned

protected:
    // Protected, so an item is made as one of the subclasses and has default conditions.
    CChoiceQA() = default;
    // Used by both ways of loading, LoadWizardXml and ExchangeXml.
    void ReadAnswers(const XmlNode& parent);
};

class CSingleChoiceQA : public CChoiceQA
{
    DECLARE_DYNAMIC(CSingleChoiceQA)
public:
    CSingleChoiceQA() = default;
    bool CreateDefaultConditions() override;
};

class CMultiChoiceQA : public CChoiceQA
{
    DECLARE_DYNAMIC(CMultiChoiceQA)
public:
    CMultiChoiceQA() = default;
    bool CreateDefaultConditions() override;
};
