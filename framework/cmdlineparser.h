#pragma once
// The command line: switches from a table ("/name" or "-name", matched without regard to case,
// with or without a parameter), plain parameters, and "@file" response files that hold further
// arguments. CCommandLineInfo is the framework's command-line object on top of it.
#include "platform/mfc/collections.h"
#include "platform/mfc/cstring.h"

#include <vector>

struct CommandLineSwitch
{
    const char16_t* name;  // null ends a table
    int id;
    bool takesParameter;
};

class CCommandLineParser
{
public:
    explicit CCommandLineParser(const CommandLineSwitch* table = nullptr) : m_table(table) {}
    virtual ~CCommandLineParser() = default;

    // argv[0] (the program) is skipped. False on an unknown switch, a missing parameter, a bad
    // response file, or when a handler stops the parse; the switches before it have taken effect.
    bool Parse(const char16_t* const* argv, int argc);
    bool Parse(const std::vector<CString>& argv);

    const CStringArray& GetArguments() const { return m_args; }
    const CString& GetCurrentSwitch() const { return m_currentSwitch; }

protected:
    virtual bool OnSwitch(int id, const CString& parameter) { return true; }
    virtual void OnParameter(const CString& argument) {}
    virtual void OnUnknownSwitch(const CString& argument) {}
    virtual void OnMissingParameter(const CString& argument) {}
    virtual void OnReserved() {}
    virtual bool OnEnd() { return true; }
    virtual const CommandLineSwitch* GetSwitchTable() const { return m_table; }

    const CommandLineSwitch* m_table;
    CStringArray m_args;
    CString m_currentSwitch;  // without "/" or "-", as written

private:
    bool Collect(const char16_t* const* argv, int argc);
    bool Process();
};

// Splits response-file text into arguments; false on a quote left open at a line end or at the
// end of the text. Exposed for tests and benchmarks.
bool TokenizeResponseText(std::u16string_view text, std::vector<CString>& out);

class CCommandLineInfo : public CCommandLineParser
{
public:
    enum { FileNew = 0, FileOpen = 1, FilePrint = 2, FilePrintTo = 3, FileDDE = 4, AppRegister = 5,
           AppUnregister = 6, FileNothing = -1 };

    // null selects DefaultTable().
    explicit CCommandLineInfo(const CommandLineSwitch* table = nullptr) : CCommandLineParser(table) {}

    static const CommandLineSwitch* DefaultTable();
    // The main program's own switches.
    static const CommandLineSwitch* ApplicationTable();

    // Exactly this key (case counts); the value is not looked at.
    bool HasSwitch(const CString& name) const { return m_switches.PLookup(name) != nullptr; }
    bool GetSwitch(const CString& name, CString& value) const { return m_switches.Lookup(name, value); }

    int m_nShellCommand = FileNew;
    bool m_bShowSplash = true;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    bool m_bRegisterPerUser = false;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;
    CMapStringToString m_switches;

protected:
    bool OnSwitch(int id, const CString& parameter) override;
    void OnParameter(const CString& argument) override;
    bool OnEnd() override;
    const CommandLineSwitch* GetSwitchTable() const override { return m_table ? m_table : DefaultTable(); }
};

// A new zero-terminated UTF-16 copy of multibyte text in a code page; the caller frees it with
// delete[]. Null for null text.
char16_t* MultiByteToWideAlloc(const char* text, UINT codePage);

// The framework's OLE user-control flag, cleared by automated and embedded starts.
void AfxOleSetUserCtrl(bool userCtrl);
bool AfxOleGetUserCtrl();
