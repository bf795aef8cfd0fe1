// Any bytes as a page's stored inputs, read into a page of every input kind; a read that
// fails must leave the page as it was.
#include "shell/pageinputs.h"
#include "shell/userdatabase.h"

#include "fuzz/common/scratchstream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Reads control records like a store and gives no control its state.
struct Reader : CUserDataNUL
{
    bool ReadPageWhenReady(IHTMLDocument2*, IStream* s) override
    {
        char b[16];
        ULONG got = 0;
        return s->Read(b, 16, &got) == S_OK;
    }
};

const char16_t* kPage =
    u"<form><input id='txt_a'><textarea id='txtab'></textarea><object id='pictc' classid='clsid:1'></object>"
    u"<input type='radio' id='optd'><button id='btne'>e</button>"
    u"<select id='selectf'><option>1</option><option>2</option></select>"
    u"<object id='htmleditg' classid='clsid:2D360201-FFF5-11D1-8D03-00A0C959BC0A'></object></form>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IStream* stream = fuzzcommon::ScratchStream(data, size);
    auto port = mshtml::DomPort::FromHtml(kPage);
    Reader reader;
    if (!reader.ReadPageInputs(stream, port->Document()) && port->HasChanges()) std::abort();
    return 0;
}
