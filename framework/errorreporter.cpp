/*
 * Keeps one current reporter for the whole program, the console one until SetCurrent names
 * another, along with the shared instances it can point to.
 */
#include "framework/errorreporter.h"

#include "platform/mfc/exceptions.h"

#include <cstdio>

IErrorReporterConsole IErrorReporterConsole::s_instance;
IErrorReporterMsgBox IErrorReporterMsgBox::s_instance;
IErrorReporterTrace IErrorReporterTrace::s_instance;

namespace {
// set and read on the user-interface thread
IErrorReporter* g_current = &IErrorReporterConsole::s_instance;
}  // namespace

IErrorReporter* IErrorReporter::GetCurrent() { return g_current; }
// The pointer is stored without taking ownership, so the reporter must outlive its time as the
// current one.
void IErrorReporter::SetCurrent(IErrorReporter* reporter) { g_current = reporter; }

void IErrorReporterConsole::Report(const CString& text)
{
    std::string s = text.ToUtf8();
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void IErrorReporterMsgBox::Report(const CString& text) { CException::Report(text, MB_OK); }
