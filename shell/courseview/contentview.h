#pragma once
// The content tree: the pages of the open course, or of every course of the catalogue, built
// from the items of course package manifests. Choosing an item selects its toolset and shows its
// page in the course view; the course view keeps the selection in step with the page it shows.
#include "framework/kttreeview.h"

#include <cstdint>

class CCourseManifest;
class XmlNodeList;

// The kind the item protocol answers for a page item that carries an address.
constexpr int kTreeItemUrlKind = 10;
// The update hints: show the page item given as hint object; restore the page's inputs again.
constexpr LPARAM kHintShowPage = 500;
constexpr LPARAM kHintRestoreInputs = 402;
// What the content tree asks of the main window: select the toolset in lParam.
constexpr WPARAM kCommNotifySelectToolset = 501;
// Commands of the content pane.
constexpr UINT ID_CONTENT_NEXT_TOPIC = 8056;
constexpr UINT ID_CONTENT_PREVIOUS_TOPIC = 8057;

// One manifest item in the tree; also the hint object of kHintShowPage.
class CTreeItemURL : public CTreeItem
{
    DECLARE_DYNAMIC(CTreeItemURL)

public:
    // Items may be deleted and dragged only where a program turns this on; none does.
    static bool s_bAllowChanges;

    bool CanDelete() override { return s_bAllowChanges; }
    bool CanDrag() override { return s_bAllowChanges; }
    int GetKind() override { return kTreeItemUrlKind; }
    void GetImages(int& image, int& selectedImage, bool expanded) override;

    // Base folder and path with "/" separators; empty for an item without a page.
    CString GetItemPath() const;
    // The page as a file URL with "?" and the parameters; empty for an item without a page.
    CString GetItemAddress() const;

    CString m_strIdentifier;
    CString m_strBaseFolder;  // only for a relative file path
    CString m_strPath;
    CString m_strParameters;
    int32_t m_nToolset = -1;  // -1: the parent's
    CString m_strCourseKey;
};

class CContentView : public CKTTreeView
{
    DECLARE_DYNCREATE(CContentView)

public:
    CContentView();

    // Opens the manifest and inserts its default organisation; false when it cannot be read.
    bool LoadCourse(const CString& manifestFile, const CString& courseKey, const CString& group, int toolset);
    // organisation -1: the default one.
    bool InsertManifest(CCourseManifest& manifest, const CString& courseKey, const CString& group, int toolset,
                        int organisation = -1);
    // Selects the page item of that address; whether one matches.
    bool SelectByUrl(const CString& url);
    // Selects the item's toolset (its own or an ancestor's) and shows its page.
    void ShowItem(HTREEITEM item);
    void BeginRebuild();
    void EndRebuild();

    // The moves through the pages in display order; nothing happens without a target.
    void NextTopic() { MoveTo(GetNextItemInOrder(GetCurrentItem())); }
    void PreviousTopic() { MoveTo(GetPrevItemInOrder(GetCurrentItem())); }
    void LastTopic() { MoveTo(GetLastDescendant(GetCurrentItem())); }

    // The page item of a tree item; null for other kinds.
    CTreeItemURL* GetUrlItem(HTREEITEM item);
    // The text of the current item and of its top-level ancestor.
    CString GetCurrentTitle() const;
    CString GetCurrentGroup() const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The tree's pictures: page and group states, then the manifests' icons (bitmap 1000).
    void InitImageList() override;
    bool IsItemMatch(HTREEITEM item, const void* key) override;
    void OnSelectionChanged() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;

    bool m_bHideInvisible = true;

protected:
    virtual CTreeItemURL* CreateItem() { return new CTreeItemURL; }
    void InsertItems(CCourseManifest& manifest, const XmlNodeList& items);
    void ResetInsertion();
    void MoveTo(HTREEITEM target);

    CString m_strBaseFolder;
    int m_nInheritedToolset = -1;
    CString m_strCourseKey;
    TVINSERTSTRUCT m_insert;
    bool m_bShownBySelf = false;  // a move shows its target before it selects it

    DECLARE_MESSAGE_MAP()
};

// The content pane of the main frame: the topic commands, their enabling and the exam lock.
class CViewContent : public CContentView
{
    DECLARE_DYNCREATE(CViewContent)

public:
    bool CanChangeSelection() override { return !m_bLocked; }
    void Lock(bool locked) { m_bLocked = locked; }
    bool IsLocked() const { return m_bLocked; }
    void EnableNavigation(bool previous, bool next)
    {
        m_bPreviousAllowed = previous;
        m_bNextAllowed = next;
    }
    bool IsPreviousAllowed() const { return m_bPreviousAllowed; }
    bool IsNextAllowed() const { return m_bNextAllowed; }

protected:
    void OnNextTopic() { NextTopic(); }
    void OnPreviousTopic() { PreviousTopic(); }
    void OnUpdateNextTopic(CCmdUI* ui);
    void OnUpdatePreviousTopic(CCmdUI* ui);

    bool m_bLocked = false;
    bool m_bPreviousAllowed = true;
    bool m_bNextAllowed = true;

    DECLARE_MESSAGE_MAP()
};

// An address as the tree keys its items: a file URL becomes its path (decoded, without query
// and fragment), and every "\" a "/".
CString ContentKeyOfUrl(const CString& url);
