// The content tree: items of course manifests, their addresses, selection by address, the
// toolset of a chosen page and the topic moves.
#include "shell/courseview/contentview.h"

#include "shell/coursemanifest.h"
#include "shell/courseview/courseviewhost.h"

#include "platform/mfc/exceptions.h"
#include "platform/mshtml/packagescheme.h"
#include "resources/praxium/ids/shell.h"
#include "resources/praxium/ids/userdata.h"

#include <string>

namespace {

// The system's longest URL; longer conversions fail.
constexpr int kMaxUrlLength = 2084;

bool IsUrl(const CString& path)
{
    // a scheme of two letters or more: "C:" is a drive, not a scheme
    int colon = path.Find(u':');
    // Find gives -1 when there is no colon, so this test also turns away plain relative paths.
    if (colon < 2) return false;
    for (int i = 0; i < colon; ++i) {
        char16_t c = path[i];
        bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        // The first character must be a letter; digits, plus, minus and dot may follow. "http:"
        // passes, while "a/b:c" fails at the slash.
        if (!letter && (i == 0 || !((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'))) return false;
    }
    return true;
}

bool IsAbsolutePath(const CString& path)
{
    if (path.IsEmpty()) return false;
    if (path[0] == u'/' || path[0] == u'\\') return true;
    // A colon in second place is enough, so "C:a.htm" counts as absolute as well as "C:\a.htm".
    return path.GetLength() >= 2 && path[1] == u':';
}

// A file path as a file URL, escaped as the system's path-to-URL conversion does.
CString FilePathToUrl(const CString& path)
{
    // Escaping works on UTF-8 bytes, so one character outside ASCII can give several escapes: "é"
    // becomes "%C3%A9". "?", "#" and "%" are escaped too, which keeps them part of the file name
    // instead of starting a query, a fragment or an escape.
    std::string p = path.ToUtf8();
    std::string out = "file://";
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : p) {
        if (c == '\\') c = '/';
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("/-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high half of the byte comes first: a space, 0x20, gives the digits 2 and 0,
            // hence "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return CString::FromUtf8(out);
}

}  // namespace

CString ContentKeyOfUrl(const CString& url)
{
    CString key = url;
    if (key.Left(7).CompareNoCase(u"file://") == 0) {
        std::string u = key.Mid(7).ToUtf8();
        size_t cut = u.find_first_of("?#");
        // Query and fragment are cut before decoding. Afterwards an escaped "%23" in a file name
        // would look like the start of a fragment.
        if (cut != std::string::npos) u.erase(cut);
        // Nine characters are removed, not ten: the slash after the host name begins the path.
        if (u.rfind("localhost/", 0) == 0) u.erase(0, 9);
        key = CString::FromUtf8(HtmlPercentDecode(u));
    }
    key.Replace(u'\\', u'/');
    return key;
}

// ---- items ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CTreeItemURL, CTreeItem)

bool CTreeItemURL::s_bAllowChanges = false;

void CTreeItemURL::GetImages(int& image, int& selectedImage, bool expanded)
{
    // Items with a page use images 0 to 3 and those without use 4 to 7. Within each four, adding 1
    // means expanded and adding 2 means selected.
    if (!m_strPath.IsEmpty()) {
        image = expanded ? 1 : 0;
        selectedImage = expanded ? 3 : 2;
    } else {
        image = expanded ? 5 : 4;
        selectedImage = expanded ? 7 : 6;
    }
}

CString CTreeItemURL::GetItemPath() const
{
    if (m_strPath.IsEmpty()) return CString();
    // The base folder is put in front without a test, so it must be empty for URLs and absolute
    // paths; InsertItems sets it for relative paths only.
    CString path = m_strBaseFolder + m_strPath;
    path.Replace(u'\\', u'/');
    return path;
}

CString CTreeItemURL::GetItemAddress() const
{
    if (m_strPath.IsEmpty()) return CString();
    CString joined = IsUrl(m_strPath) || IsAbsolutePath(m_strPath) ? m_strPath : m_strBaseFolder + m_strPath;
    CString url = IsUrl(joined) ? joined : FilePathToUrl(joined);
    if (url.GetLength() > kMaxUrlLength) return CString();
    if (!m_strParameters.IsEmpty()) {
        // A file path has its spaces escaped already, so this matters for a URL taken straight
        // from the manifest. Each space grows by two characters, which is why the length is tested
        // again.
        url.Replace(u" ", u"%20");
        if (url.GetLength() > kMaxUrlLength) return CString();
        url += u"?" + m_strParameters;
    }
    return url;
}

// ---- the tree ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CContentView, CKTTreeView)

BEGIN_MESSAGE_MAP(CContentView, CKTTreeView)
END_MESSAGE_MAP()

CContentView::CContentView() { ResetInsertion(); }

// Restores the template that each insertion copies: append as the last child of the root.
// InsertManifest and InsertItems move hParent, so without the reset the next course could land
// under a node of the previous one.
void CContentView::ResetInsertion()
{
    m_insert = TVINSERTSTRUCT();
    m_insert.hParent = TVI_ROOT;
    m_insert.hInsertAfter = TVI_LAST;
    m_insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    m_insert.item.iImage = 0;
    m_insert.item.iSelectedImage = 1;
}

BOOL CContentView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CKTTreeView::PreCreateWindow(cs)) return FALSE;
    // TVS_SHOWSELALWAYS keeps the current topic marked while another window has the focus.
    cs.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    return TRUE;
}

CTreeItemURL* CContentView::GetUrlItem(HTREEITEM item)
{
    CTreeItem* o = GetItemObject(item);
    // The kind is tested before the cast, so callers get null for an empty handle's missing object
    // and for items of other kinds.
    return o && o->GetKind() == kTreeItemUrlKind ? static_cast<CTreeItemURL*>(o) : nullptr;
}

bool CContentView::IsItemMatch(HTREEITEM item, const void* key)
{
    CTreeItemURL* o = GetUrlItem(item);
    // The key must point to a CString, since the cast cannot check it, and should be in the form
    // ContentKeyOfUrl gives. Case is ignored.
    return o && key && static_cast<const CString*>(key)->CompareNoCase(o->GetItemPath()) == 0;
}

bool CContentView::LoadCourse(const CString& manifestFile, const CString& courseKey, const CString& group, int toolset)
{
    // The manifest lives only for this call; the tree items hold their own copies of the strings
    // they need.
    CCourseManifest manifest;
    try {
        if (!manifest.ReadManifest(manifestFile)) return false;
    } catch (const CException& e) {
        CString fmt, reason, text;
        fmt.LoadString(IDS_CONFIG_LOAD_FAILED);
        e.GetErrorMessage(reason);
        const auto* com = dynamic_cast<const CComException*>(&e);
        text.Format(fmt, manifestFile, com ? static_cast<int>(com->m_hr) : 0, reason);
        CException::Report(text, MB_OK);
        return false;
    }
    return InsertManifest(manifest, courseKey, group, toolset, -1);
}

// Adds to the tree without clearing it, so several courses can be loaded one after another;
// BeginRebuild is what empties it.
bool CContentView::InsertManifest(CCourseManifest& manifest, const CString& courseKey, const CString& group, int toolset,
                                  int organisation)
{
    m_strBaseFolder = manifest.GetPackageFolder();
    ResetInsertion();
    m_strCourseKey = courseKey;
    // the browser serves the package's pages from its folder only
    if (!m_strBaseFolder.IsEmpty()) HtmlRegisterPackageRoot(m_strBaseFolder);
    try {
        // Fetched before the group node is made, so a manifest without organisations throws before
        // an empty group can appear in the tree.
        XmlNode org = manifest.GetOrganization(organisation);
        if (!group.IsEmpty()) {
            // Only top-level items are compared. An existing node with the group's text is reused,
            // which puts courses of one group under one node.
            HTREEITEM root = GetRootItem();
            while (root && GetItemText(root) != group) root = GetNextSiblingItem(root);
            if (!root) {
                CTreeItemURL* o = CreateItem();
                o->m_nToolset = toolset;
                TVINSERTSTRUCT is = m_insert;
                is.item.pszText = const_cast<LPTSTR>(group.GetString());
                root = InsertItemObject(o, is);
                // The object still belongs to this function when the insertion fails. The course's
                // items then go directly under the root.
                if (!root) delete o;
            }
            if (root) m_insert.hParent = root;
        }
        m_nInheritedToolset = toolset;
        // A null organisation inserts nothing and still counts as success.
        if (!org.IsNull()) InsertItems(manifest, org.SelectNodes(u"item"));
    } catch (const CException& e) {
        // what was inserted before the error stays
        e.ReportError();
        return false;
    }
    return true;
}

// Works depth first. m_insert.hParent and m_nInheritedToolset carry the current parent and its
// toolset down the recursion, while each item is inserted through its own copy of the template.
void CContentView::InsertItems(CCourseManifest& manifest, const XmlNodeList& items)
{
    const long count = items.GetLength();
    for (long i = 0; i < count; ++i) {
        XmlNode item = items.GetItem(i);
        if (m_bHideInvisible && !CCourseManifest::IsItemVisible(item)) continue;  // with its subtree
        CTreeItemURL* o = CreateItem();
        o->m_strIdentifier = CCourseManifest::GetItemIdentifier(item);
        CString title = CCourseManifest::GetItemTitle(item);
        o->m_strPath = manifest.GetItemPath(item);
        o->m_strParameters = CCourseManifest::GetItemParameters(item);
        o->m_nToolset = CCourseManifest::GetItemToolset(item, -1);
        // The resolved value is stored in the item: under a parent with toolset 5, a child without
        // its own gets 5 and passes it on to its children.
        if (o->m_nToolset == -1) o->m_nToolset = m_nInheritedToolset;
        if (!o->m_strPath.IsEmpty()) {
            o->m_strCourseKey = m_strCourseKey;
            if (!IsUrl(o->m_strPath) && !IsAbsolutePath(o->m_strPath)) o->m_strBaseFolder = m_strBaseFolder;
        }
        TVINSERTSTRUCT is = m_insert;
        // The structure only points to the title's buffer, so title must stay alive and unchanged
        // until the insertion below.
        is.item.pszText = const_cast<LPTSTR>(title.GetString());
        XmlNodeList children = item.SelectNodes(u"item");
        if (children.GetLength() > 0) {
            HTREEITEM node = InsertItemObject(o, is);
            if (!node) {
                delete o;
                // Without a node there is no parent for the children, so the whole subtree is
                // skipped.
                continue;
            }
            // Both values are put back after the children, so the next sibling gets the right
            // parent and toolset. If an exception skips that, the next InsertManifest sets them
            // afresh.
            const HTREEITEM parentBefore = m_insert.hParent;
            const int toolsetBefore = m_nInheritedToolset;
            m_insert.hParent = node;
            m_nInheritedToolset = o->m_nToolset;
            InsertItems(manifest, children);
            m_insert.hParent = parentBefore;
            m_nInheritedToolset = toolsetBefore;
        } else {
            // a leaf shows the manifest's icon, not the images of the item protocol
            const int icon = CCourseManifest::GetItemIcon(item, 10);
            is.item.mask |= TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            is.item.lParam = reinterpret_cast<LPARAM>(o);
            is.item.iImage = icon;
            // The selected picture is the one after the normal picture: the default icon 10 uses
            // images 10 and 11.
            is.item.iSelectedImage = icon + 1;
            HTREEITEM leaf = InsertItem(&is);
            if (!leaf) {
                delete o;
                continue;
            }
            // This insertion bypasses InsertItemObject, so the object is tied to its node by hand:
            // lParam leads from node to object, and hItem leads back.
            o->m_item.hItem = leaf;
        }
    }
}

void CContentView::BeginRebuild()
{
    // Holds back painting while the tree is emptied and refilled. Each call needs its EndRebuild,
    // or the window stays frozen; Windows allows only one locked window at a time.
    LockWindowUpdate();
    RemoveAllItems();
}

void CContentView::EndRebuild() { UnlockWindowUpdate(); }

void CContentView::ShowItem(HTREEITEM item)
{
    CTreeItemURL* o = GetUrlItem(item);
    if (!o) return;
    int toolset = o->m_nToolset;
    // An item without a toolset takes that of its nearest ancestor that has one. If none does,
    // toolset stays -1 and no message is sent.
    for (HTREEITEM p = GetParentItem(item); toolset == -1 && p; p = GetParentItem(p))
        if (CTreeItemURL* up = GetUrlItem(p)) toolset = up->m_nToolset;
    if (toolset != -1)
        if (ICourseViewHost* host = GetCourseViewHost())
            host->SendMainWindowMessage(WM_COMMNOTIFY, kCommNotifySelectToolset, static_cast<LPARAM>(toolset));
    if (CDocument* doc = GetDocument()) doc->UpdateAllViews(nullptr, kHintShowPage, o);
}

void CContentView::OnSelectionChanged()
{
    // MoveTo has shown the page itself when this flag is set.
    if (m_bShownBySelf) return;
    ShowItem(GetCurrentItem());
}

bool CContentView::SelectByUrl(const CString& url)
{
    if (url.IsEmpty()) return false;
    const CString key = ContentKeyOfUrl(url);
    HTREEITEM current = GetCurrentItem();
    // The current item is tried first. When several items lead to the same page, the selection
    // then stays where it is instead of jumping to whichever FindItem returns.
    if (current && IsItemMatch(current, &key)) return true;
    HTREEITEM found = FindItem(&key);
    if (!found) return false;
    if (found != current) SelectItem(found);
    return true;
}

void CContentView::MoveTo(HTREEITEM target)
{
    if (!target) return;
    Expand(target, TVE_EXPAND);
    // Called even when the target is already current, so moving to the same topic shows its page
    // again.
    ShowItem(target);
    if (target != GetCurrentItem()) {
        // the page is on its way already: the selection must not show it a second time
        m_bShownBySelf = true;
        SelectItem(target);
        // Cleared at once, so that later selections by the user show their pages again.
        m_bShownBySelf = false;
    }
}

CString CContentView::GetCurrentTitle() const
{
    HTREEITEM item = GetCurrentItem();
    return item ? GetItemText(item) : CString();
}

CString CContentView::GetCurrentGroup() const
{
    HTREEITEM item = GetCurrentItem();
    if (!item) return CString();
    while (HTREEITEM up = GetParentItem(item)) item = up;
    return GetItemText(item);
}

void CContentView::OnUpdate(CView*, LPARAM hint, CObject*)
{
    // Hint 0 is the general update and repaints the tree; any other hint is ignored here.
    if (hint == 0) Invalidate(TRUE);
}

// ---- the pane ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CViewContent, CContentView)

BEGIN_MESSAGE_MAP(CViewContent, CContentView)
    ON_COMMAND(ID_CONTENT_NEXT_TOPIC, OnNextTopic)
    ON_UPDATE_COMMAND_UI(ID_CONTENT_NEXT_TOPIC, OnUpdateNextTopic)
    ON_COMMAND(ID_CONTENT_PREVIOUS_TOPIC, OnPreviousTopic)
    ON_UPDATE_COMMAND_UI(ID_CONTENT_PREVIOUS_TOPIC, OnUpdatePreviousTopic)
END_MESSAGE_MAP()

void CViewContent::OnUpdateNextTopic(CCmdUI* ui)
{
    // Both conditions must hold: the move is allowed by the flag, and the tree has an item after
    // the current one.
    ui->Enable(m_bNextAllowed && GetNextItemInOrder(GetCurrentItem()) != nullptr);
}

void CViewContent::OnUpdatePreviousTopic(CCmdUI* ui)
{
    ui->Enable(m_bPreviousAllowed && GetPrevItemInOrder(GetCurrentItem()) != nullptr);
}

// GetImages and the leaf icons of InsertItems are positions in this list, so reordering its
// pictures changes what the items show.
void CContentView::InitImageList() { LoadImageList(IDB_CONTENT_TREE); }
