#pragma once
// The records of a learner's compound file: counted strings, the logon record and the visit
// records, and the history built from them.
#include "platform/com/streams.h"
#include "platform/mfc/cstring.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// A 32-bit byte count, then UTF-16 text and its terminator; 0 for a missing string. A count of
// 1, an odd count, one above 1 048 576 or text without its terminator is refused (false).
bool ReadCountedString(IStream* stream, CString& text, bool* missing = nullptr);
bool WriteCountedString(IStream* stream, const CString& text);

struct LogonRecord
{
    uint32_t size = 0;
    uint32_t kind = 0;
    std::array<uint8_t, 256> field{};
    CString lastBook;
};

// Reads a record of size 264 or 136; false for any other size or a short stream.
bool ReadLogonRecord(IStream* stream, LogonRecord& record);
// Writes size 264, kind 3, the field with the encoded hash of the password, the last book.
bool WriteLogonRecord(IStream* stream, const CString& password, const CString& lastBook);
// The field of a kind-3 record for a password (false when hashing fails), and a record written
// from a field kept since the login.
bool MakePasswordField(const CString& password, std::array<uint8_t, 256>& field);
bool WriteLogonRecordField(IStream* stream, const std::array<uint8_t, 256>& field, const CString& lastBook);
// Checks a password against a record of any kind; kinds 1 and 2 and the 136-byte form hold the
// password inverted unit by unit and are compared exactly.
bool VerifyLogonPassword(const LogonRecord& record, const CString& password);
// True for the records that hold the password reversibly.
inline bool IsOldLogonRecord(const LogonRecord& r) { return r.size != 264 || r.kind != 3; }

struct VisitRecord
{
    CString course;
    CString page;
    uint64_t start = 0;
    uint64_t end = 0;
};
bool WriteVisitRecord(IStream* stream, const VisitRecord& visit);
// Reads records until one cannot be read whole.
std::vector<VisitRecord> ReadVisitRecords(IStream* stream);

class CPageHistory
{
public:
    struct CPageStartEnd
    {
        int64_t start, end;  // whole seconds of local time
    };
    void AddVisit(int64_t start, int64_t end);
    int64_t m_nTotalSeconds = 0;
    std::vector<CPageStartEnd> m_visits;
};

// Local seconds of a file time; false when it cannot be converted.
bool FileTimeToLocalSeconds(uint64_t fileTime, int64_t& seconds);
// The history text for the course filter (empty: every course, compared ignoring case).
CString BuildHistoryXml(const std::vector<VisitRecord>& visits, const CString& courseFilter);
// Text made safe for an attribute value.
CString EscapeXmlAttribute(const CString& text);
