/*
 * Connects script calls on a course page to the quiz page state, and turns page addresses into
 * files of registered course packages. CQuizState keeps one CPageQA across calls, so its quiz and
 * results build up, and exposes the results as an object for the score store. While the package
 * source is installed, both page text and quiz files go through ResolvePackageFile, which yields
 * an empty path for anything it cannot place in a package.
 */
#include "assessment/quizengine.h"

#include "assessment/pageqa.h"
#include "platform/mshtml/packagescheme.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The returned pointer is borrowed from holder, which must outlive its use. It is null when there
// is no document or it is not an HTML one.
IHTMLDocument2* AsDocument(IDispatch* document, CComPtr<IHTMLDocument2>& holder)
{
    if (document) document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&holder));
    return holder;
}

// The store reads and writes the score collection through the archive as an object.
class CScoreArchive : public CObject
{
public:
    explicit CScoreArchive(CResultDbQA& db) : m_db(db) {}
    void Serialize(CArchive& ar) override { m_db.Serialize(ar); }

private:
    // Only a reference, so the score database must outlive this object.
    CResultDbQA& m_db;
};

class CQuizState : public IQuizState
{
public:
    CObject* GetScores() override { return &m_archive; }
    bool Evaluate(IDispatch* document, const char16_t* quiz) override
    {
        CComPtr<IHTMLDocument2> doc;
        return AsDocument(document, doc) && m_page.Evaluate(doc, quiz);
    }
    bool LoadAndEvaluate(IDispatch* document, const CString& quiz, const CString& quizFile) override
    {
        CComPtr<IHTMLDocument2> doc;
        return AsDocument(document, doc) && m_page.LoadAndEvaluate(doc, quiz.GetString(), quizFile.GetString());
    }
    bool ProcessForms(IDispatch* document) override
    {
        CComPtr<IHTMLDocument2> doc;
        return AsDocument(document, doc) && m_page.ProcessForms(doc);
    }
    CString BuildScoreXml() override { return m_page.BuildScoreXml(); }

private:
    // Declared before m_archive, which refers to it, so it is built first and destroyed last.
    CPageQA m_page;
    CScoreArchive m_archive{m_page};
};

std::string StripTail(std::string u)
{
    // Cuts at whichever comes first: "a/q.xml?x=1#t" becomes "a/q.xml".
    size_t cut = u.find_first_of("?#");
    if (cut != std::string::npos) u.erase(cut);
    return u;
}

// Dot segments as a browser resolves them; false when ".." would climb above the package folder.
bool NormalisePath(const std::string& path, std::string& out)
{
    std::vector<std::string> segments;
    size_t i = 0;
    // "/a/./b/../c.xml" keeps a, adds b and removes it again, then adds c.xml, giving "/a/c.xml".
    // The last segment ends at the string's end, which puts i past size and stops the loop.
    while (i <= path.size()) {
        // A backslash separates too, so "..\" is also seen as a dot segment.
        size_t j = path.find_first_of("/\\", i);
        if (j == std::string::npos) j = path.size();
        std::string seg = path.substr(i, j - i);
        i = j + 1;
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            if (segments.empty()) return false;
            segments.pop_back();
            continue;
        }
        segments.push_back(seg);
    }
    out.clear();
    for (const std::string& s : segments) out += "/" + s;
    // A path with no segments left names no file.
    return !out.empty();
}

}  // namespace

CString ResolvePackageFile(const CString& url)
{
    std::string u = HtmlMapUrl(url, HtmlUrlForm::Package).ToUtf8();
    const std::string prefix = std::string(kPackageScheme) + "://";
    if (u.size() < prefix.size() || u.compare(0, prefix.size(), prefix) != 0) return CString();
    // The tail is cut before percent decoding, so an encoded "?" or "#" in a file name stays part
    // of the name.
    std::string rest = StripTail(u.substr(prefix.size()));
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return CString();
    std::string path;
    // Decoding comes before the dot segments are resolved, so "%2e%2e" is treated as "..".
    if (!NormalisePath(HtmlPercentDecode(rest.substr(slash)), path)) return CString();
    HtmlPackageFile file;
    if (HtmlResolvePackagePath(rest.substr(0, slash), path, file) != HtmlPackageError::None)
        return CString();
    return CString::FromUtf8(file.native);
}

bool CQuizEngine::Evaluate(IDispatch* document, const CString& quiz)
{
    CComPtr<IHTMLDocument2> doc;
    if (!AsDocument(document, doc)) return false;
    // The page lives for this call only, so its results are gone on return and no earlier ones are
    // seen.
    CPageQA page;
    return page.Evaluate(doc, quiz.GetString());
}

std::unique_ptr<IQuizState> CQuizEngine::NewQuizState() { return std::make_unique<CQuizState>(); }

// The source is shared by the whole process and stays in force until it is replaced or removed.
void CQuizEngine::InstallPackageSource()
{
    QuizPageSource source;
    source.resolve = [](const CString& url) { return ResolvePackageFile(url); };
    source.readSource = [](const CString& url, CString& text) {
        CString path = ResolvePackageFile(url);
        if (path.IsEmpty()) return false;
        std::ifstream in(path.ToUtf8(), std::ios::binary);
        if (!in) return false;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        text = CString::FromUtf8(bytes.str());
        return true;
    };
    SetQuizPageSource(std::move(source));
}

// The empty pair makes SetQuizPageSource put the disk defaults back.
void CQuizEngine::RemovePackageSource() { SetQuizPageSource({}); }
