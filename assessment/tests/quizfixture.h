#pragma once
// A page document made from HTML text, the message boxes it raises, and a folder for its files.
#include "assessment/htmlqa.h"
#include "assessment/pageqa.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mshtml/dom_port.h"
#include "resources/praxium.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace quiztest {

class QuizTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            messages.push_back(r.text.ToUtf8());
            return IDOK;
        });
        folder = std::filesystem::temp_directory_path() /
                 ("quiz-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder / "c");
    }
    void TearDown() override
    {
        AfxSetMessageBoxHook(nullptr);
        SetQuizPageSource({});
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void WriteFile(const std::string& relative, const std::string& text)
    {
        std::ofstream(folder / relative, std::ios::binary) << text;
    }
    std::u16string Url(const std::string& relative) const
    {
        return CString(("file://" + (folder / relative).string()).c_str()).str();
    }
    // The page as the browser holds it, its source saved where its address points.
    std::unique_ptr<mshtml::DomPort> Page(const std::string& body, const std::string& relative = "c/p.htm")
    {
        WriteFile(relative, "<html><body>" + body + "</body></html>");
        return mshtml::DomPort::FromHtml(CString(body.c_str()).str(), Url(relative));
    }

    std::vector<std::string> messages;
    std::filesystem::path folder;
};

// The element's property as the port holds it now.
inline std::string Inner(IHTMLDocument2* doc, const char16_t* name)
{
    CComPtr<IHTMLElement> e = HtmlFindElementById(doc, name);
    return e ? HtmlGetInnerHtml(e).ToUtf8() : "<none>";
}

inline std::string ClassOf(IHTMLDocument2* doc, const char16_t* name)
{
    CComPtr<IHTMLElement> e = HtmlFindElementById(doc, name);
    CComBSTR b;
    if (e) e->get_className(&b);
    return b ? CString(std::u16string_view(b, SysStringLen(b))).ToUtf8() : "";
}

// The store side as the course view reaches it: the score database of each course kept as
// archive bytes.
class FakeUserDataBase
{
public:
    bool ReadScores(const CString& course, CPageQA& page)
    {
        auto it = m_scores.find(course);
        if (it == m_scores.end()) return false;
        CMemFile file(it->second.data(), static_cast<UINT>(it->second.size()));
        CArchive ar(&file, CArchive::load, 4096);
        page.Serialize(ar);
        return true;
    }
    bool WriteScores(const CString& course, CPageQA& page)
    {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store, 4096);
            page.Serialize(ar);
            ar.Close();
        }
        m_scores[course] = file.GetBytes();
        ++writes;
        return true;
    }
    std::map<CString, std::vector<BYTE>> m_scores;
    int writes = 0;
};

}  // namespace quiztest
