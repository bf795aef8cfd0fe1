// Any bytes as an XML file loaded from memory, or as the UTF-16 text of XmlDocument::LoadXml;
// the first byte picks the way and the white-space mode. The loader must never reach outside
// the document: libxml2's input layer and socket creation abort the run when anything asks for
// them. A loaded document is walked, its text and markup taken; a refused one has a parse error.
#include "framework/xmldocument.h"

#include <libxml/xmlIO.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int socket(int, int, int)
{
    std::fprintf(stderr, "the XML loader opened a socket\n");
    abort();
}

namespace {

int AnyInput(const char* uri)
{
    std::fprintf(stderr, "the XML loader asked for outside input: %s\n", uri ? uri : "(null)");
    abort();
}

void Walk(const XmlDocument& doc)
{
    XmlNodeList all = doc.SelectNodes(u"//node() | //@*");
    const long n = all.GetLength();
    volatile long sink = 0;
    for (long i = 0; i < n && i < 4096; ++i) {
        XmlNode node = all.GetItem(i);
        sink = sink + node.GetText().GetLength() + node.GetXml().GetLength();
        node.GetNamespaceUri();
        node.GetPrefix();
    }
    sink = sink + doc.GetXml().GetLength() + doc.GetText().GetLength();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // consulted before libxml2's own handlers: nothing may get as far as opening a resource
    xmlRegisterInputCallbacks(AnyInput, nullptr, nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    const BYTE mode = data[0];
    const BYTE* rest = data + 1;
    const size_t n = size - 1;
    try {
        XmlDocument doc;
        doc.Create();
        doc.SetAsync(false);
        doc.SetPreserveWhiteSpace((mode & 1) != 0);
        bool loaded;
        if (mode & 2) {
            std::u16string text(n / 2, u'\0');
            for (size_t i = 0; i < text.size(); ++i)
                text[i] = static_cast<char16_t>(rest[2 * i] | (rest[2 * i + 1] << 8));
            loaded = doc.LoadXml(CString(std::move(text)));
        } else {
            VARIANT_BOOL ok = VARIANT_FALSE;
            doc.GetDocument()->loadMemory(rest, static_cast<ULONG>(n), &ok);
            loaded = ok == VARIANT_TRUE;
        }
        if (loaded) {
            Walk(doc);
        } else {
            XmlParseError error = doc.GetParseError();
            if (error.IsNull() || error.GetErrorCode() == 0) abort();
            error.GetReason();
            error.GetLine();
        }
    } catch (const CException&) {
    }
    return 0;
}
