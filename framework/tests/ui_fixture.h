#pragma once
// Tests with windows: the program's resources, the interface thread set up, and message boxes
// answered in place of the user and kept for inspection.
#include "framework/resourcelanguagemanager.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/resources/chain.h"
#include "resources/praxium.h"

#include <gtest/gtest.h>

#include <vector>

class UiTest : public ::testing::Test
{
protected:
    std::vector<MessageBoxRequest> boxes;
    int boxAnswer = IDOK;

    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        GetResourceLanguageManager();  // dialogs and strings through the language order
        AfxInstallStringLoader();      // another test may have replaced the loader
        AfxPumpPendingMessages();      // this thread is the interface thread
        AfxInstallExceptionReporter(); // a test before may have put in a reporter of its own
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            boxes.push_back(r);
            return boxAnswer;
        });
    }
    void TearDown() override { AfxSetMessageBoxHook(nullptr); }

    CString LastBox() const { return boxes.empty() ? CString() : boxes.back().text; }
};
