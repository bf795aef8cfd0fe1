#pragma once
// One hive: a tree of keys with typed values, its text form and the file that holds it.
// Internal to the registry module; the tests use it directly.
#include "platform/win32/types.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace win32::reg {

// Keys lie at most this many levels below their root, as on the platform; a deeper key in a
// file makes the file damaged.
constexpr size_t kMaxKeyDepth = 512;

// Keys and value names compare without regard to case; the stored spelling is kept.
std::u16string FoldName(std::u16string_view name);
bool SameName(std::u16string_view a, std::u16string_view b);

struct Value
{
    std::u16string name;  // empty: the key's default value
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct Key
{
    std::u16string name;
    uint64_t id = 0;  // lets a handle notice that its key was deleted
    FILETIME lastWrite;
    std::vector<Value> values;                         // in the order they were first set
    std::map<std::u16string, std::unique_ptr<Key>> subkeys;  // by folded name, so in name order

    Value* FindValue(std::u16string_view valueName);
    const Value* FindValue(std::u16string_view valueName) const;
    Key* FindSubkey(std::u16string_view keyName);
    const Key* FindSubkey(std::u16string_view keyName) const;
    // Returns the subkey, creating it when missing (created tells which).
    Key* AddSubkey(std::u16string_view keyName, bool* created = nullptr);
    bool RemoveSubkey(std::u16string_view keyName);
    void SetValue(std::u16string_view valueName, DWORD type, std::vector<BYTE> data);
    bool RemoveValue(std::u16string_view valueName);
};

uint64_t NewKeyId();
FILETIME Now();

// Gives the keys of fresh that have a counterpart (same path) in old the ids of old, so that open
// handles survive a re-read of the file.
void CarryIds(Key& fresh, const Key& old);

// The text form, "Windows Registry Editor Version 5.00" with one section per key.
// rootName is the section prefix of the hive ("HKEY_CURRENT_USER").
std::string WriteHiveText(const Key& root, std::u16string_view rootName);

struct ParseError
{
    int line = 0;
    std::string what;
};
// Fills root (which should be empty) from the text; false and the first error when the text is
// not a hive of that root. Accepts UTF-8 (with or without a byte-order mark) and UTF-16LE with
// its byte-order mark, LF or CR LF line ends.
bool ParseHiveText(std::string_view bytes, std::u16string_view rootName, Key& root, ParseError& error);

// The file of one hive and what was last read from it.
class HiveFile
{
public:
    HiveFile(std::u16string rootName, bool privateFile);
    ~HiveFile();
    HiveFile(const HiveFile&) = delete;
    HiveFile& operator=(const HiveFile&) = delete;

    // Points the hive at a file; a new path drops the tree and reads the new file.
    void SetPath(const std::string& path);
    const std::string& Path() const { return m_path; }

    // Re-reads the file when it changed since it was last read or written. A damaged file is
    // moved aside (".bad"), reported on stderr, and an empty tree used. caughtUp: NeedsRefresh
    // said yes and CatchUp was called after it, for several hives at once.
    void Refresh(bool caughtUp = false);
    // Whether Refresh has anything to look at: a writer through the registry (of any process)
    // moved the hive's change counter, the time for a look at other programs' edits has come,
    // or the hive has no counter to go by. Costs no system call when the answer is no.
    bool NeedsRefresh();
    // Takes in the changes of every hive's file made so far.
    static void CatchUp();
    // Forgets what was read, so that the next Refresh reads the file again.
    void Invalidate() { m_stamp = {}; m_stamp.valid = false; }

    // Whether this process may write the file (and create it and its folder).
    bool Writable() const;
    // Makes the hive count as not writable whatever the file permissions say.
    void ForceReadOnly(bool readOnly) { m_forceReadOnly = readOnly; }

    // Takes the writers' lock of the hive (a lock file beside it), waiting at most a few
    // seconds. Returns ERROR_SUCCESS or the failure.
    DWORD Lock();
    void Unlock();

    // Writes the tree to the file atomically (temporary file and rename). Call under Lock().
    DWORD Save();

    Key& Root() { return m_root; }
    // Moves on whenever the tree may have changed (read again, or changed through Touch), so
    // that a handle can keep the keys it last found while it stays.
    uint64_t TreeVersion() const { return m_treeVersion; }
    void Touch() { ++m_treeVersion; }

private:
    struct Stamp
    {
        bool valid = false;   // false: never looked at, read again
        bool exists = false;
        unsigned long long dev = 0, ino = 0, size = 0;
        long long mtimeSec = 0, mtimeNsec = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const std::string& path);
    void Load();
    // The change counter: 8 bytes at the start of the lock file, moved by every writer after it
    // replaced or moved the hive file, so readers notice without a system call.
    uint64_t CounterNow() const;
    void MapCounter(int fd, bool writable);
    void TryMapCounter();
    void UnmapCounter();
    void BumpCounter();
    void SetAside(const ParseError& error);
    bool MoveDamagedAside();
    void Hold(int fd);

    std::u16string m_rootName;
    bool m_private;  // the user's own file: 0600 and a 0700 folder
    std::string m_path;
    Stamp m_stamp;
    Key m_root;
    int m_lockFd = -1;
    int m_lockDepth = 0;
    int m_lockPid = 0;
    int m_heldFd = -1;
    uint64_t* m_counter = nullptr;  // mapped from the lock file; null: look at every call
    bool m_counterWritable = false;
    unsigned long long m_counterDev = 0, m_counterIno = 0;
    uint64_t m_seenCount = 0;        // the counter as it was before the last look
    uint64_t m_askedCount = 0;       // the counter as NeedsRefresh saw it
    bool m_lookAtFile = false;       // the next Refresh looks at the file whatever the watch says
    long long m_lastLookMs = -(1LL << 40);  // coarse clock (ms) of the last look for other programs' edits
    long long m_lastMapTryMs = -(1LL << 40);
    bool m_damaged = false;     // the file on disk failed to parse and is still in place
    bool m_unreadable = false;  // the file exists but could not be read
    bool m_forceReadOnly = false;
    uint64_t m_treeVersion = 0;
};

// Whether every call looks for other programs' edits (see testing.h).
bool LooksAtEveryCall();
void SetLookAtEveryCall(bool always);

// Maps an errno value of a file operation to the registry's error code.
DWORD ErrnoToRegError(int err);

}  // namespace win32::reg
