/*
 * Reads a course package's XML manifest and answers questions about its items, resources and
 * project record. ReadManifest comes first, because the lookups run on the document it keeps. An
 * item leads to its page through GetItemPath, which has FindResource look up the item's reference
 * in an index built on first use. CCourseProject::Read takes the course-wide settings from the
 * same document.
 */
#include "shell/coursemanifest.h"

#include "platform/mfc/exceptions.h"
#include "platform/win32/kernel.h"

#include <utility>
#include <vector>

namespace {

XmlNode child(const XmlNode& node, const char16_t* name) { return node.SelectSingleNode(name); }

// An icon or toolset: the metadata element's "id" when it is there, else our own attribute.
int metadataNumber(const XmlNode& item, const char16_t* metadata, const char16_t* attribute, int defaultValue)
{
    XmlNode m = child(item, metadata);
    // Once the metadata element exists, the attribute is no longer consulted: without an "id" the
    // result is the default.
    if (!m.IsNull()) return m.GetAttributeInt(u"id", defaultValue);
    return item.GetAttributeInt(attribute, defaultValue);
}

}  // namespace

bool CCourseManifest::ReadManifest(const CString& path)
{
    CString file = path;
    if (!file.IsEmpty() && (file[file.GetLength() - 1] == u'\\' || file[file.GetLength() - 1] == u'/'))
        file += u"imsmanifest.xml";
    // The index holds nodes of the previous document, so it is dropped before loading. If loading
    // fails, the old document and folder stay and the index is rebuilt from them when next needed.
    m_resources.clear();
    m_indexed = false;
    XmlDocument doc;
    try {
        doc.Create();
        doc.SetAsync(false);
        doc.SetPreserveWhiteSpace(true);
        if (!doc.LoadFile(file.GetString())) return false;
    } catch (const CComException&) {
        doc.ShowParseError();
        return false;
    }
    m_document = doc;
    int cut = -1;
    for (int i = file.GetLength() - 1; i >= 0 && cut < 0; --i)
        if (file[i] == u'\\' || file[i] == u'/') cut = i;
    // The separator stays on the folder, so a relative path can be appended directly:
    // "C:\courses\a\imsmanifest.xml" gives "C:\courses\a\". A bare file name gives an empty
    // folder.
    m_folder = cut >= 0 ? file.Left(cut + 1) : CString();
    return true;
}

XmlNode CCourseManifest::GetOrganization(int index) const
{
    XmlNode organizations = m_document.SelectSingleNode(u"/manifest/organizations");
    if (organizations.IsNull()) AfxThrowInvalidArgException();
    XmlNodeList all = organizations.SelectNodes(u"organization");
    if (index >= 0) return all.GetItem(index);
    const CString wanted = organizations.GetAttribute(u"default");
    if (wanted.IsEmpty()) return all.GetItem(0);
    for (long i = 0; i < all.GetLength(); ++i) {
        XmlNode o = all.GetItem(i);
        if (o.GetAttribute(u"identifier") == wanted) return o;
    }
    // A default that matches no identifier gives a null node; the first organisation stands in
    // only when no default is named.
    return {};
}

CString CCourseManifest::GetItemIdentifier(const XmlNode& item) { return item.GetAttribute(u"identifier"); }
// An item without the attribute counts as visible.
bool CCourseManifest::IsItemVisible(const XmlNode& item) { return item.GetAttributeBool(u"isvisible", true); }
CString CCourseManifest::GetItemTitle(const XmlNode& item) { return child(item, u"title").GetText(); }
CString CCourseManifest::GetItemParameters(const XmlNode& item) { return item.GetAttribute(u"parameters"); }

int CCourseManifest::GetItemIcon(const XmlNode& item, int defaultValue)
{
    return metadataNumber(item, u"metadata/icon", u"praxium:icon", defaultValue);
}

int CCourseManifest::GetItemToolset(const XmlNode& item, int defaultValue)
{
    return metadataNumber(item, u"metadata/toolset", u"praxium:toolset", defaultValue);
}

XmlNode CCourseManifest::FindResource(const XmlNode& item, const CString& identifier) const
{
    XmlDocument owner = item.GetOwnerDocument();
    // the identifier is compared as a value, never pasted into a query
    if (owner.GetDocument() != m_document.GetDocument()) {
        XmlNodeList list = owner.SelectNodes(u"/manifest/resources/resource");
        for (long i = 0; i < list.GetLength(); ++i)
            if (list.GetItem(i).GetAttribute(u"identifier") == identifier) return list.GetItem(i);
        return {};
    }
    if (!m_indexed) {
        XmlNodeList list = m_document.SelectNodes(u"/manifest/resources/resource");
        for (long i = 0; i < list.GetLength(); ++i) {
            XmlNode r = list.GetItem(i);
            // try_emplace keeps the entry already there, so the first of several resources with
            // the same identifier wins, as in the scan above.
            m_resources.try_emplace(std::u16string(r.GetAttribute(u"identifier").GetString()), r);
        }
        // Set only after the loop: if a node access throws halfway, the next call goes through the
        // list again.
        m_indexed = true;
    }
    auto it = m_resources.find(std::u16string(identifier.GetString()));
    return it == m_resources.end() ? XmlNode() : it->second;
}

CString CCourseManifest::GetItemPath(const XmlNode& item) const
{
    const CString ref = item.GetAttribute(u"identifierref");
    if (ref.IsEmpty()) return {};
    XmlNode resource = FindResource(item, ref);
    if (resource.IsNull()) return {};
    // The parts are joined without a separator, so the base must end in its own: "pages/" and
    // "a.htm" give "pages/a.htm".
    return resource.GetAttribute(u"xml:base") + resource.GetAttribute(u"href");
}

void CCourseManifest::ShuffleResources(int first, int count)
{
    win32::srand15(win32::GetTickCount());
    XmlNodeList list = m_document.SelectNodes(u"//resource");
    const long size = list.GetLength();
    for (int i = first + count - 2; i > first;) {
        const int j = first - 1 + win32::rand15() % i;
        --i;
        // a drawn position past the last resource is skipped
        if (j < 0 || i < 0 || j >= size || i >= size) continue;
        XmlNode a = list.GetItem(j), b = list.GetItem(i);
        // Both values are read before either is written, or one page would be lost. Only the
        // "href" moves; identifiers stay, so an item still finds its resource but may get another
        // page. The change is made in the loaded document, not in the file.
        const CString hrefA = a.GetAttribute(u"href"), hrefB = b.GetAttribute(u"href");
        a.SetAttribute(u"href", hrefB);
        b.SetAttribute(u"href", hrefA);
    }
}

bool CCourseProject::Read(const CCourseManifest& manifest)
{
    *this = CCourseProject();
    XmlDocument& doc = const_cast<CCourseManifest&>(manifest).GetDocument();
    CString prefix = u"praxium:";
    // Two layouts are accepted. The first has prefixed names such as "praxium:title"; the second
    // sits under "metadata" with plain names such as "title". Emptying the prefix lets the same
    // lookups below serve both.
    XmlNode project = doc.SelectSingleNode(u"/manifest/praxium:project");
    if (project.IsNull()) {
        project = doc.SelectSingleNode(u"/manifest/metadata/project");
        prefix.Empty();
    }
    if (project.IsNull()) return false;
    m_read = true;
    auto text = [&](const char16_t* name) { return project.SelectSingleNode((prefix + name).GetString()).GetText(); };
    m_title = text(u"title");
    m_subfolder = text(u"subfolder");
    m_filePrefix = text(u"fileprefix");
    m_questioner = text(u"questioner");
    XmlNode toolset = project.SelectSingleNode((prefix + u"toolset").GetString());
    // Without a toolset element the member keeps its -1.
    if (!toolset.IsNull()) m_toolset = XmlParseIntAuto(std::u16string_view(toolset.GetText().GetString()));
    XmlNode exam = project.SelectSingleNode((prefix + u"exam").GetString());
    // The element's presence alone makes the course an exam; pages, duration and shuffle fall back
    // to 0 when their attributes are absent.
    m_exam = !exam.IsNull();
    if (m_exam) {
        m_pages = static_cast<unsigned>(exam.GetAttributeInt(u"pages", 0));
        m_duration = static_cast<unsigned>(exam.GetAttributeInt(u"duration", 0));
        m_shuffle = exam.GetAttributeInt(u"shuffle", 0) != 0;
    }
    return true;
}
