// Any bytes as a .res file: the reader refuses or accepts them, and an accepted module answers
// every lookup without reading outside its image.
#include "platform/resources/module.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    auto module = CResourceModule::FromStatic(u"fuzz", std::span<const BYTE>(data, size), error);
    if (!module) return 0;
    volatile unsigned sink = 0;
    for (const auto& e : module->Entries()) {
        auto bytes = module->Data(e);
        if (!bytes.empty()) sink = sink + bytes.front() + bytes.back();
        module->Find(e.type, e.name);
        module->Languages(e.type, e.name);
        if (e.type.isId && e.type.id == 6) {
            for (UINT i = 0; i < 16; ++i) {
                ResourceString s = StringFromBlock(bytes, i);
                sink = sink + static_cast<unsigned>(s.Text().GetLength());
            }
        }
    }
    for (const auto& t : module->Types()) module->Names(t);
    return 0;
}
