/*
 * Writes and checks the header that ties a workspace archive to its document type and version, and
 * prepares text by expanding variables, splitting resources and escaping for XML. Writer and
 * reader take the id bytes from the same helper, so a change to the order or width of the fields
 * must be made in both. The other functions are independent of each other and keep no state.
 */
#include "framework/apphelpers.h"

#include "framework/cmdlineparser.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/doctemplate.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/win32/codepage.h"
#include "resources/praxium/ids/framework_app.h"

#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Empty without a document or template; the header then holds just the mark and the version.
std::string FileTypeId(const CDocument* doc)
{
    CString id;
    if (doc && doc->GetDocTemplate()) doc->GetDocTemplate()->GetDocString(id, CDocTemplate::regFileTypeId);
    return win32::Utf16ToCodePage(id.str(), 1252);
}

}  // namespace

void WriteArchiveHeader(CArchive& ar, const CDocument* doc, DWORD version)
{
    std::string id = FileTypeId(doc);
    if (!id.empty()) ar.Write(id.data(), static_cast<UINT>(id.size()));
    BYTE mark = 0x1D;
    ar << mark;
    ar << version;
}

DWORD ReadArchiveHeader(CArchive& ar, const CDocument* doc, DWORD expectedVersion)
{
    std::string id = FileTypeId(doc);
    // The id's length is not stored, so the reader takes as many bytes as the document's own id
    // has and compares them.
    std::vector<char> stored(id.size());
    if (!id.empty()) ar.EnsureRead(stored.data(), static_cast<UINT>(stored.size()));
    if (std::string(stored.begin(), stored.end()) != id) AfxThrowArchiveException(CArchiveException::badIndex);
    BYTE mark = 0;
    DWORD version = 0;
    ar >> mark;
    ar >> version;
    if (version > expectedVersion) AfxThrowArchiveException(CArchiveException::badIndex);
    if (version < expectedVersion) AfxMessageBox(IDS_OLDER_FILE_VERSION, MB_OK | MB_ICONEXCLAMATION);
    return version;
}

void ExpandEnvironmentPattern(CString& text, LPCTSTR pattern)
{
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        // An empty name would turn the default pattern into "%%" and match doubled percent signs
        // in the text.
        if (eq == std::string::npos || eq == 0) continue;
        CString name;
        name.Format(pattern, CString::FromUtf8(entry.substr(0, eq)).GetString());
        if (text.Find(name) < 0) continue;
        text.Replace(name, CString::FromUtf8(entry.substr(eq + 1)));
    }
}

CString LoadSubString(UINT id, int index, char16_t separator)
{
    CString all;
    all.LoadString(id);
    int start = 0;
    // For "a\nb\nc" and index 1, start moves from 0 to 2 and end is 3, which gives "b".
    for (int i = 0; i < index; ++i) {
        int at = all.Find(separator, start);
        if (at < 0) return CString();
        start = at + 1;
    }
    int end = all.Find(separator, start);
    return end < 0 ? all.Mid(start) : all.Mid(start, end - start);
}

CString XmlEscapeText(const CString& text)
{
    std::u16string out;
    out.reserve(static_cast<size_t>(text.GetLength()));
    for (char16_t c : text.str()) {
        // Building a second string keeps the "&" of an inserted entity from being escaped again.
        if (c == u'&') out += u"&amp;";
        else if (c == u'<') out += u"&lt;";
        else if (c == u'>') out += u"&gt;";
        else out += c;
    }
    return CString(std::move(out));
}

bool ProcessShellCommand(const CCommandLineInfo& info)
{
    CDocManager* docs = AfxGetDocManager();
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        if (docs) docs->OnFileNew();
        return true;
    case CCommandLineInfo::FileOpen: return docs && docs->OpenDocumentFile(info.m_strFileName) != nullptr;
    // Other commands count as success; opening a file needs a document manager and a document in
    // return.
    default: return true;
    }
}
