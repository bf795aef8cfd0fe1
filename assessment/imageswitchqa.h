#pragma once
// Image-area items: a picture whose clickable areas swap it; the picture left showing is the
// answer. Area 0 is the start picture, areas 1 to n - 1 are the choices.
#include "assessment/itemqa.h"

struct CItemAreaQA
{
    CString m_src;
    CString m_shape;
    CString m_coords;
    bool m_correct = false;
};

class CImageSwitchQA : public CItemQA
{
    DECLARE_DYNAMIC(CImageSwitchQA)
public:
    CImageSwitchQA() = default;
    ~CImageSwitchQA() override;

    void ExchangeXml(XmlArchive& ar) override;
    void WriteMarkup(CString& output) override;
    bool ReadAnswersFromForm(IHTMLDocument2* document, CResultQA& result) override;
    bool RestoreAnswers(IHTMLDocument2* document, CResultQA& result) override;
    bool CreateDefaultConditions() override;

    std::vector<CItemAreaQA*> m_areas;  // owned

private:
    CComPtr<IHTMLElement> GetPicture(IHTMLDocument2* document) const;
};
