#pragma once
// Lets library code report a message without knowing whether it runs in a console, in a
// window or silently.
#include "platform/mfc/cstring.h"

class IErrorReporter
{
public:
    virtual ~IErrorReporter() = default;
    virtual void Report(const CString& text) = 0;

    // The current reporter; the console reporter from program start.
    static IErrorReporter* GetCurrent();
    static void SetCurrent(IErrorReporter* reporter);
};

// Writes the text to standard output and flushes it.
class IErrorReporterConsole : public IErrorReporter
{
public:
    void Report(const CString& text) override;
    static IErrorReporterConsole s_instance;
};

// Shows the text in the framework's message box (OK button).
class IErrorReporterMsgBox : public IErrorReporter
{
public:
    void Report(const CString& text) override;
    static IErrorReporterMsgBox s_instance;
};

// Reports nothing.
class IErrorReporterTrace : public IErrorReporter
{
public:
    void Report(const CString&) override {}
    static IErrorReporterTrace s_instance;
};
