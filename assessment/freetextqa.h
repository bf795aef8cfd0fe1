#pragma once
// Free-text items, with a model answer shown when there are no conditions, and unscramble items,
// a picture cut into tiles written in a random order.
#include "assessment/itemqa.h"

class CFreeTextQA : public CItemQA
{
    DECLARE_DYNAMIC(CFreeTextQA)
public:
    CFreeTextQA() = default;

    void ExchangeXml(XmlArchive& ar) override;
    void WriteMarkup(CString& output) override;
    int EvaluateConditions(CPageQA& page, IHTMLDocument2* document, CResultQA& result) override;
    void CollectTexts(CStringArray& texts) override;
    bool TranslateTexts(const CStringArray& source, const CStringArray& target) override;
    bool CreateDefaultConditions() override;

    UINT m_height = 5;  // lines of the text area
    CString m_modelAnswer;
};

class CUnscrambleQA : public CItemQA
{
    DECLARE_DYNAMIC(CUnscrambleQA)
public:
    CUnscrambleQA() = default;

    void ExchangeXml(XmlArchive& ar) override;
    void WriteMarkup(CString& output) override;

    // The most tiles: the order is drawn from a 15-bit generator.
    static constexpr unsigned kMaxTiles = 32768;

    CString m_picture;
    UINT m_rows = 0;
    UINT m_columns = 0;
};
