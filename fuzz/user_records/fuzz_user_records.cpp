// Any bytes as a learner file's logon record and as its visit records; the first byte picks
// which. A readable logon record is checked against a password; visits are turned into the
// history text.
#include "shell/userrecords.h"

#include "platform/storage/storage.h"
#include "platform/win32/codepage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // the file stays open for the whole run and is let go at exit
    static struct Open
    {
        IStorage* root = nullptr;
        IStream* stream = nullptr;
        Open()
        {
            char tmpl[] = "/tmp/fuzz-rec-XXXXXX";
            std::u16string path = win32::Utf8ToUtf16(std::string(mkdtemp(tmpl)) + "/f.dat");
            StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root);
            root->CreateStream(u"Data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream);
        }
        ~Open()
        {
            stream->Release();
            root->Release();
        }
    } file;
    IStream* stream = file.stream;
    if (size == 0) return 0;
    ULARGE_INTEGER zero{};
    LARGE_INTEGER start{};
    stream->SetSize(zero);
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    stream->Write(data + 1, ULONG(size - 1), nullptr);
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    if (data[0] & 1) {
        LogonRecord r;
        // only the old kinds: a kind-3 check costs a real password hash
        if (ReadLogonRecord(stream, r) && IsOldLogonRecord(r)) VerifyLogonPassword(r, u"pw");
    } else {
        auto visits = ReadVisitRecords(stream);
        BuildHistoryXml(visits, data[0] & 2 ? CString(u"c") : CString());
    }
    return 0;
}
