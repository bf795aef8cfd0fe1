#pragma once
// A stream in a compound file of its own that a fuzz target fills with each input: the file
// stays open for the whole run and is let go at exit.
#include "platform/storage/storage.h"
#include "platform/win32/codepage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzzcommon {

// The stream holding exactly the bytes given, positioned at its start.
inline IStream* ScratchStream(const uint8_t* data, size_t size)
{
    static struct Open
    {
        IStorage* root = nullptr;
        IStream* stream = nullptr;
        Open()
        {
            char tmpl[] = "/tmp/fuzz-stream-XXXXXX";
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
    ULARGE_INTEGER zero{};
    LARGE_INTEGER start{};
    stream->SetSize(zero);
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    stream->Write(data, ULONG(size), nullptr);
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

}  // namespace fuzzcommon
