/*
 * Opens a compiled help file through chmlib and keeps the handle for as long as the object lives.
 * Open reads the internal tables once: the title and default topic from "/#SYSTEM", the context
 * ids from "/#IVB" with their names in "/#STRINGS". Later lookups go to the map in memory, while
 * Read fetches a file's bytes from the archive at each call. A missing or short table leaves its
 * fields empty and does not make Open fail.
 */
#include "platform/htmlhelp/helpfile.h"

#include <chm_lib.h>

#include <cstring>
#include <sys/stat.h>

namespace htmlhelp {

namespace {

uint32_t le32(const std::string& s, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

std::string zeroTerminated(const std::string& s, size_t at)
{
    // An offset past the end gives an empty string, and a text without a closing zero runs to the
    // end of the data.
    if (at >= s.size()) return {};
    const size_t end = s.find('\0', at);
    return s.substr(at, (end == std::string::npos ? s.size() : end) - at);
}

}  // namespace

HelpFile::~HelpFile()
{
    if (m_chm) chm_close(m_chm);
}

std::unique_ptr<HelpFile> HelpFile::Open(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    chmFile* chm = chm_open(path.c_str());
    if (!chm) return nullptr;
    std::unique_ptr<HelpFile> f(new HelpFile);
    // Set before the first Read, which needs the handle; from here on the destructor closes it on
    // any way out.
    f->m_chm = chm;
    f->m_path = path;
    std::string system;
    if (f->Read("/#SYSTEM", system) && system.size() >= 4) {
        // records of code, length and data after the version
        for (size_t at = 4; at + 4 <= system.size();) {
            const unsigned code = static_cast<unsigned char>(system[at]) | static_cast<unsigned char>(system[at + 1]) << 8;
            const size_t len = static_cast<unsigned char>(system[at + 2]) | static_cast<unsigned char>(system[at + 3]) << 8;
            at += 4;
            // A record that claims more bytes than remain ends the walk; what was read before it
            // stays.
            if (at + len > system.size()) break;
            const std::string data = zeroTerminated(system.substr(at, len), 0);
            if (code == 2) f->m_defaultTopic = data;
            else if (code == 3) f->m_title = data;
            at += len;
        }
    }
    std::string ivb, strings;
    if (f->Read("/#IVB", ivb) && f->Read("/#STRINGS", strings) && ivb.size() >= 4) {
        // The stated size is cut to the bytes present. With size 16 in 20 bytes, entries of id and
        // string offset are read at 4 and 12.
        const size_t size = std::min<size_t>(le32(ivb, 0), ivb.size() - 4);
        for (size_t at = 4; at + 8 <= 4 + size; at += 8)
            f->m_contexts.emplace(le32(ivb, at), zeroTerminated(strings, le32(ivb, at + 4)));
    }
    return f;
}

std::string HelpFile::TopicOf(uint32_t contextId) const
{
    auto it = m_contexts.find(contextId);
    return it == m_contexts.end() ? std::string() : it->second;
}

bool HelpFile::Read(const std::string& name, std::string& bytes, uint64_t limit) const
{
    bytes.clear();
    std::string path = name.empty() || name[0] != '/' ? "/" + name : name;
    if (path.size() > CHM_MAX_PATHLEN) return false;
    chmUnitInfo ui;
    if (chm_resolve_object(m_chm, path.c_str(), &ui) != CHM_RESOLVE_SUCCESS) return false;
    // Checked before the resize, so a huge stated length allocates nothing.
    if (ui.length > limit) return false;
    bytes.resize(static_cast<size_t>(ui.length));
    if (ui.length == 0) return true;
    const LONGINT64 got = chm_retrieve_object(m_chm, &ui, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                              static_cast<LONGINT64>(ui.length));
    // A partial read counts as failure, and the caller gets no half-filled bytes.
    if (got != static_cast<LONGINT64>(ui.length)) {
        bytes.clear();
        return false;
    }
    return true;
}

}  // namespace htmlhelp
