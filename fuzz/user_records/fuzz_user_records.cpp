// Any bytes as a learner file's logon record and as its visit records; the first byte picks
// which. A readable logon record is checked against a password; visits are turned into the
// history text.
#include "shell/userrecords.h"

#include "fuzz/common/scratchstream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    IStream* stream = fuzzcommon::ScratchStream(data + 1, size - 1);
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
