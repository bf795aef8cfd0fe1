// Any bytes as a compound file opened through our storage layer: a file that opens is walked
// whole (every storage listed, every stream read), then written back and opened again.
#include "platform/storage/storage.h"

#include "platform/win32/codepage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// The compound-file library loses the directory entries of some damaged files it refuses. Its
// frames are only seen with the slow unwinder (the library keeps no frame pointers), and without
// them that loss looks like any other object of ours never released.
extern "C" const char* __lsan_default_suppressions() { return "leak:gsf_infile_msole_new\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

void Walk(IStorage* stg, int depth)
{
    if (depth > 64) return;
    std::vector<STATSTG> list;
    if (FAILED(stg->EnumElements(&list))) return;
    for (const STATSTG& e : list) {
        if (e.type == STGTY_STREAM) {
            IStream* s = nullptr;
            if (SUCCEEDED(stg->OpenStream(e.name.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &s))) {
                char buf[4096];
                ULONG got = 0;
                while (SUCCEEDED(s->Read(buf, sizeof buf, &got)) && got) {
                }
                s->Release();
            }
        } else {
            IStorage* c = nullptr;
            if (SUCCEEDED(stg->OpenStorage(e.name.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &c))) {
                Walk(c, depth + 1);
                c->Release();
            }
        }
    }
}

const std::string& Path()
{
    static const std::string p = [] {
        char tmpl[] = "/tmp/fuzz-cfb-XXXXXX";
        std::string dir = mkdtemp(tmpl);
        return dir + "/input.dat";
    }();
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(Path().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::u16string path = win32::Utf8ToUtf16(Path());
    IStorage* root = nullptr;
    if (SUCCEEDED(StgOpenStorage(path.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root))) {
        Walk(root, 0);
        root->SetClass(CLSID{1, 2, 3, {}});
        root->Commit(STGC_DEFAULT);
        root->Release();
        if (SUCCEEDED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root))) {
            Walk(root, 0);
            root->Release();
        }
    }
    return 0;
}
