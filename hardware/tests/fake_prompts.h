#pragma once
// A prompter that records what the link asked and answers as the test tells it.
#include "hardware/linkprompts.h"

#include <functional>
#include <vector>

// Texts of the link as "<id>|%1|%2", so tests see which text was shown with which inserts.
struct LinkTexts {
    static BOOL Load(UINT id, CString& out)
    {
        out.Format(u"%u|%%1|%%2", id);
        return TRUE;
    }
    LinkTexts() { CString::SetStringLoader(&Load); }
    ~LinkTexts() { CString::SetStringLoader(nullptr); }
};

struct FakePrompts : ILinkPrompts {
    std::vector<CString> messages;
    std::vector<CUsbInitFailedChoice> usbDialogs;
    std::vector<CSocketLoginChoice> loginDialogs;
    // Answers in turn; the last one repeats. The login answer may fill the fields first.
    std::vector<int> usbAnswers{IDSIMULATE};
    std::function<int(CSocketLoginChoice&)> loginAnswer = [](CSocketLoginChoice&) { return IDSIMULATE; };

    FakePrompts() { SetLinkPrompts(this); }
    ~FakePrompts() override { SetLinkPrompts(nullptr); }

    int MessageBox(const CString& text, UINT) override
    {
        messages.push_back(text);
        return 1;
    }
    int RunUsbInitFailed(CUsbInitFailedChoice& choice) override
    {
        usbDialogs.push_back(choice);
        const size_t i = std::min(usbDialogs.size(), usbAnswers.size()) - 1;
        return usbAnswers[i];
    }
    int RunServerLogin(CSocketLoginChoice& choice) override
    {
        loginDialogs.push_back(choice);
        return loginAnswer(choice);
    }
    void EnableMainWindow() override { ++mainWindowEnabled; }
    int mainWindowEnabled = 0;
};
