// Any bytes as the text of a hive file. A text the reader refuses must name a line; a text it
// accepts must survive being written and read again: the written text reads back to a tree that
// writes the very same text, so nothing read from a file is lost or changed by the next save.
#include "platform/registry/hive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace win32::reg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Key root;
    ParseError error;
    if (!ParseHiveText(bytes, u"HKEY_CURRENT_USER", root, error)) {
        if (error.what.empty() || error.line < 0) abort();
        return 0;
    }
    const std::string written = WriteHiveText(root, u"HKEY_CURRENT_USER");
    Key again;
    ParseError againError;
    if (!ParseHiveText(written, u"HKEY_CURRENT_USER", again, againError)) {
        std::fprintf(stderr, "written hive does not read back (line %d: %s):\n%s\n", againError.line,
                     againError.what.c_str(), written.c_str());
        abort();
    }
    const std::string rewritten = WriteHiveText(again, u"HKEY_CURRENT_USER");
    if (rewritten != written) {
        std::fprintf(stderr, "hive changed on its way through the file:\n%s\n---\n%s\n", written.c_str(),
                     rewritten.c_str());
        abort();
    }
    return 0;
}
