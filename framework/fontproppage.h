#pragma once
// The font property page of the option sheets: a font-name list that marks outline fonts with a
// picture, the styles the chosen font offers, point sizes, strikeout and underline, an optional
// text colour and a live sample. The caller copies its LOGFONT in before the sheet shows and reads
// it back after OK.
#include "framework/dib.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/propsheet.h"

#include <memory>
#include <vector>

// Font names; each item carries the font type and the family's LOGFONT.
class CKTFontComboBox : public CComboBox
{
public:
    CKTFontComboBox();
    ~CKTFontComboBox() override;

    // Nothing when an item of exactly that name (any case) exists; else the new item's index (or -1).
    int AddFont(const LOGFONT& lf, DWORD fontType);
    // index -1: the selection, else the item whose text begins with the edit text, else item 0.
    DWORD GetFontType(int index = -1) const;
    LOGFONT GetLogFont(int index = -1) const;
    void ResetContent();
    int ResolveIndex(int index) const;

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;

private:
    struct Record
    {
        DWORD fontType;
        LOGFONT lf;
    };
    const Record* RecordAt(int index) const;
    std::vector<std::unique_ptr<Record>> m_records;
    CDib m_picture;       // 20 x 12, its top-left colour is background
    COLORREF m_maskColor = 0;
};

// Point sizes; each item carries the LOGFONT height for its size.
class CKTSizeComboBox : public CComboBox
{
public:
    // height 0: computed from the points at the page's resolution.
    int AddSize(int points, LONG height = 0);
    // index -1: the selection; without one the item whose text begins with the edit text; else the
    // edit text as points when it is a non-zero integer; else item 0.
    LONG GetHeight(int index = -1) const;
    int m_dpi = 96;
};

class CKTFontPropPage : public CPropertyPage
{
public:
    enum : DWORD { STYLE_ITALIC = 0x01, STYLE_BOLD = 0x20, STYLE_REGULAR = 0x40, STYLE_BOLD_ITALIC = 0x21 };

    CKTFontPropPage(UINT templateId, bool trueTypeOnly);

    LOGFONT m_lf{};
    COLORREF m_color = 0;
    CString m_strSample;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    virtual void DrawSample(CDC* dc);

    // The style of a LOGFONT: weight from 700 on is bold, with or without italic.
    static DWORD StyleOf(const LOGFONT& lf);
    static LONG HeightOfPoints(int points, int dpi);
    static int PointsOfHeight(LONG height, int dpi);

    CKTFontComboBox& FontBox() { return m_fontBox; }
    CKTSizeComboBox& SizeBox() { return m_sizeBox; }
    CComboBox& StyleBox() { return m_styleBox; }
    DWORD GetStyle() const { return m_style; }
    DWORD GetAvailableStyles() const { return m_available; }
    const CString& GetSizeText() const { return m_strSize; }
    HFONT GetSampleFont() const { return static_cast<HFONT>(m_sampleFont.GetSafeHandle()); }
    CRect GetSampleRect() const;

protected:
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    void OnPaint();
    void FillFonts();
    void ListStylesAndSizes();
    void UpdateSample();
    void OnFontFace(const LOGFONT& lf, const TEXTMETRIC& tm, DWORD type);
    static int EnumFamily(const LOGFONT* lf, const TEXTMETRIC* tm, DWORD type, LPARAM param);
    static int EnumFace(const LOGFONT* lf, const TEXTMETRIC* tm, DWORD type, LPARAM param);

    bool m_bTrueTypeOnly;
    CFont m_sampleFont;
    CString m_strSize;
    DWORD m_style = STYLE_REGULAR;
    DWORD m_available = 0;
    int m_dpi = 96;
    CKTFontComboBox m_fontBox;
    CKTSizeComboBox m_sizeBox;
    CComboBox m_styleBox;

    DECLARE_MESSAGE_MAP()
};
