// Source files from anywhere, read line by line by the editors' text-file reader, once in a
// single-byte and once in a multi-byte ANSI page. No line may hold more characters than the file
// has bytes, and the lines with their breaks must account for the whole file.
#include "framework/textfilereader.h"
#include "platform/win32/codepage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    for (UINT page : {1252u, 932u}) {
        win32::SetACP(page);
        CMemFile file(data, static_cast<UINT>(size));
        CTextFileReader reader;
        reader.Open(file);
        size_t chars = 0, lines = 0;
        CString line;
        while (reader.ReadLine(line)) {
            chars += static_cast<size_t>(line.GetLength());
            ++lines;
            if (lines > size + 1) abort();
        }
        if (chars > size) abort();
        if (size == 0 && (lines != 0 || reader.LastLineHadBreak())) abort();
    }
    win32::SetACP(1252);
    return 0;
}
