#pragma once
// A registry of its own for one test: both hive files in a fresh temporary folder.
#include "platform/registry/hive.h"
#include "platform/registry/testing.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempRegistry
{
public:
    TempRegistry()
    {
        if (const char* prev = ::getenv("PRAXIUM_REGISTRY_DIR")) m_previous = prev;
        std::string tmpl = (std::filesystem::temp_directory_path() / "praxium-reg-XXXXXX").string();
        m_dir = ::mkdtemp(tmpl.data());
        ::setenv("PRAXIUM_REGISTRY_DIR", m_dir.c_str(), 1);
        win32::registry_testing::SetMachineReadOnly(false);
    }
    ~TempRegistry()
    {
        win32::registry_testing::SetMachineReadOnly(false);
        // back to the folder the test main set, never to the user's real hives
        if (m_previous.empty()) ::unsetenv("PRAXIUM_REGISTRY_DIR");
        else ::setenv("PRAXIUM_REGISTRY_DIR", m_previous.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::string& Dir() const { return m_dir; }
    std::string UserFile() const { return m_dir + "/user.reg"; }
    std::string MachineFile() const { return m_dir + "/machine.reg"; }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }

private:
    std::string m_dir;
    std::string m_previous;
};

// For one test, the program's way of looking for other programs' edits of the hive files (once
// per tick of the coarse clock) in place of the test main's look at every call.
class ProgramLooks
{
public:
    ProgramLooks() : m_before(win32::reg::LooksAtEveryCall()) { win32::registry_testing::SetLookAtEveryCall(false); }
    ~ProgramLooks() { win32::registry_testing::SetLookAtEveryCall(m_before); }

private:
    bool m_before;
};
