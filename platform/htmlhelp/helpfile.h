#pragma once
// One compiled help file, read with chmlib: its files, the system record and the context-id map.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct chmFile;

namespace htmlhelp {

class HelpFile
{
public:
    ~HelpFile();
    // Null when the file is missing or is no help file.
    static std::unique_ptr<HelpFile> Open(const std::string& path);

    const std::string& Path() const { return m_path; }
    const std::string& Title() const { return m_title; }
    // The default topic as the file names it ("index.htm"), empty when it names none.
    const std::string& DefaultTopic() const { return m_defaultTopic; }
    // The topic of a context id, empty for an unknown id.
    std::string TopicOf(uint32_t contextId) const;
    // The bytes of a file inside ("/index.htm" or "index.htm", any letter case); false when it
    // is missing or larger than the limit.
    bool Read(const std::string& name, std::string& bytes, uint64_t limit = 64u << 20) const;

private:
    HelpFile() = default;
    ::chmFile* m_chm = nullptr;
    std::string m_path, m_title, m_defaultTopic;
    std::map<uint32_t, std::string> m_contexts;
};

}  // namespace htmlhelp
