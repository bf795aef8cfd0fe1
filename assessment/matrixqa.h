#pragma once
// Grid items: rows of statements against columns of choices, one check element per cell and one
// correct column per row. The truth table keeps the same data but shows a fixed table layout.
#include "assessment/itemqa.h"

struct CItemMatrixQA
{
    CString m_text;
    int m_correct = -1;  // -1: no correct column
};

struct CColMatrixQA
{
    CString m_title;
    CString m_width;
};

class CGridQA : public CItemQA
{
    DECLARE_DYNAMIC(CGridQA)
public:
    ~CGridQA() override;

    void LoadWizardXml(const XmlNode& node) override;
    bool RestoreAnswers(IHTMLDocument2* document, CResultQA& result) override;
    int EvaluateConditions(CPageQA& page, IHTMLDocument2* document, CResultQA& result) override;
    void CollectTexts(CStringArray& texts) override;
    bool TranslateTexts(const CStringArray& source, const CStringArray& target) override;
    bool CreateDefaultConditions() override;

    std::vector<CItemMatrixQA*> m_rows;     // owned
    std::vector<CColMatrixQA*> m_columns;  // owned

protected:
    CGridQA() = default;
    void ReadGrid(const XmlNode& parent);
    // Removes the stored grid; writes it anew when write is set.
    void StoreGrid(XmlNode& item, bool write) const;
};

class CMatrixQA : public CGridQA
{
    DECLARE_DYNAMIC(CMatrixQA)
public:
    CMatrixQA() = default;
    void ExchangeXml(XmlArchive& ar) override;
    void WriteMarkup(CString& output) override;
};

class CTableQA : public CGridQA
{
    DECLARE_DYNAMIC(CTableQA)
public:
    CTableQA() = default;
    void ExchangeXml(XmlArchive& ar) override;
    void WriteMarkup(CString& output) override;
};
