/*
 * Keeps compound files as a tree of nodes in memory and offers them through IStorage and IStream.
 * Opening resolves the path, takes a lock, reads the whole file and lets libgsf parse it into the
 * tree. Storage and stream objects then work on the nodes, and saving writes the whole tree to a
 * new file that is renamed over the old one. The objects of one opening share a DocFile, which
 * holds the lock, the live tree, a copy of the last written tree and the dirty flag. In direct
 * mode changes are written on a commit, when the last open sub-element goes, or when the root
 * goes; in transacted mode they wait for a commit of the root.
 */
#include "platform/storage/storage.h"

#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

#include <gsf/gsf.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// parseFile and StgIsStorageFile compare the first eight bytes of a file with this.
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// One storage or one stream. Nodes are shared because an open object may hold one after it has
// left the tree; the object then still has valid memory to look at.
struct Node
{
    std::u16string name;
    bool storage = false;
    // Set when the node leaves the tree. Objects that still hold it answer reads, writes and most
    // other calls with STG_E_REVERTED.
    bool removed = false;
    CLSID clsid{};
    std::vector<uint8_t> data;
    std::vector<std::shared_ptr<Node>> children;
};
using NodePtr = std::shared_ptr<Node>;

// Maps one unit to one unit, so a name keeps its length. Surrogate halves stay as they are, and so
// does a character whose capital needs more than 16 bits. The ß also stays, because u_toupper does
// not expand it to SS.
char16_t upper(char16_t c)
{
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    UChar32 u = u_toupper(c);
    return u <= 0xFFFF ? char16_t(u) : c;
}

// The format's order of names: shorter first, then unit by unit in upper case.
bool nameLess(const std::u16string& a, const std::u16string& b)
{
    // Length decides before any letter does: "b" sorts before "AA".
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = upper(a[i]), y = upper(b[i]);
        if (x != y) return x < y;
    }
    return false;
}

// Copying the node copies its child pointers too, so the loop has to replace each with a copy of
// its own. Otherwise an edit in the live tree would show up in the committed one.
NodePtr deepCopy(const NodePtr& n)
{
    auto c = std::make_shared<Node>(*n);
    for (auto& ch : c->children) ch = deepCopy(ch);
    return c;
}

// Marks the whole subtree, since an object may be open on a node at any depth below n.
void markRemoved(const NodePtr& n)
{
    n->removed = true;
    for (auto& c : n->children) markRemoved(c);
}

// The first three fields go low byte first and the last eight bytes as they stand: a Data1 of
// 0x11223344 becomes 44 33 22 11. The shifts give the same result on any host.
void clsidToBytes(const CLSID& id, uint8_t b[16])
{
    b[0] = uint8_t(id.Data1); b[1] = uint8_t(id.Data1 >> 8); b[2] = uint8_t(id.Data1 >> 16);
    b[3] = uint8_t(id.Data1 >> 24); b[4] = uint8_t(id.Data2); b[5] = uint8_t(id.Data2 >> 8);
    b[6] = uint8_t(id.Data3); b[7] = uint8_t(id.Data3 >> 8);
    std::memcpy(b + 8, id.Data4, 8);
}

// The inverse of clsidToBytes, so a class id survives loading and saving unchanged.
CLSID clsidFromBytes(const uint8_t b[16])
{
    CLSID id;
    id.Data1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    id.Data2 = uint16_t(b[4] | b[5] << 8);
    id.Data3 = uint16_t(b[6] | b[7] << 8);
    std::memcpy(id.Data4, b + 8, 8);
    return id;
}

// Turns the errno of a failed file call into a storage error. Codes without a case become
// STG_E_WRITEFAULT, whichever call failed.
HRESULT fromErrno(int e)
{
    switch (e) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS: return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return STG_E_MEDIUMFULL;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    case EEXIST: return STG_E_FILEALREADYEXISTS;
    case EWOULDBLOCK: return STG_E_SHAREVIOLATION;
    default: return STG_E_WRITEFAULT;
    }
}

// ---- reading and writing whole files through libgsf ----

HRESULT loadDir(GsfInfile* dir, Node& into)
{
    int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        // The child comes with a reference of its own. That is why errors below are kept in hr
        // until it has been given back, instead of returning at once.
        GsfInput* c = gsf_infile_child_by_index(dir, i);
        if (!c) return STG_E_DOCFILECORRUPT;
        auto node = std::make_shared<Node>();
        const char* nm = gsf_infile_name_by_index(dir, i);
        node->name = win32::Utf8ToUtf16(nm ? nm : "");
        HRESULT hr = S_OK;
        // libgsf uses the same object type for streams and storages here, so the type alone does
        // not tell them apart. A stream reports a negative number of children, an empty storage
        // reports 0.
        if (GSF_IS_INFILE(c) && gsf_infile_num_children(GSF_INFILE(c)) >= 0) {
            node->storage = true;
            uint8_t b[16] = {};
            if (GSF_IS_INFILE_MSOLE(c) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(c), b))
                node->clsid = clsidFromBytes(b);
            // Recurses once per level of storages. parseFile has already refused files nested
            // deeper than kMaxNesting, which bounds the stack used here.
            hr = loadDir(GSF_INFILE(c), *node);
        } else {
            gsf_off_t size = gsf_input_size(c);
            // The size comes from the file, so it is checked before memory is reserved for it.
            // Write and SetSize use the same limit of 2 GiB.
            if (size < 0 || size > (gsf_off_t(1) << 31)) hr = STG_E_DOCFILECORRUPT;
            else {
                node->data.resize(size_t(size));
                // An empty stream skips the read, because a null result would count as a failure.
                if (size > 0 && !gsf_input_read(c, size_t(size), node->data.data())) hr = STG_E_DOCFILECORRUPT;
            }
        }
        g_object_unref(c);
        if (FAILED(hr)) return hr;
        into.children.push_back(std::move(node));
    }
    return S_OK;
}

// Puts the value together byte by byte, so p needs no alignment and the host's byte order does not
// matter.
uint32_t le32At(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// No learner's file nests storages anywhere near this deep.
constexpr int kMaxNesting = 64;

// The deepest nesting of storages in the file's directory, walked without recursion (libgsf
// recurses once for every level and would run out of stack on a file built to be deep). A
// directory this walk cannot follow is left to libgsf to refuse.
bool nestedTooDeep(const std::vector<uint8_t>& bytes)
{
    // Needs at least 512 bytes, which parseFile checks first: the last of the 109 table entries
    // read below ends at 76 + 4 * 109 = 512. The value is the sector size as a power of two, so 9
    // means 512 bytes and 12 means 4096.
    const unsigned shift = uint16_t(bytes[30] | bytes[31] << 8);
    // The lower limit leaves room for one 128-byte directory entry per sector. The upper one keeps
    // the shift below defined, since the field could hold up to 65535.
    if (shift < 7 || shift > 16) return false;
    const size_t sectorSize = size_t(1) << shift;
    const size_t sectors = bytes.size() / sectorSize;  // the header takes sector -1
    // Sector s starts at (s + 1) * sectorSize, so with 512-byte sectors sector 0 is at byte 512.
    // Null means that the sector does not lie completely within the file: in 2048 bytes, sector 2
    // is the last one.
    auto sectorAt = [&](uint32_t s) -> const uint8_t* {
        if (size_t(s) + 1 >= sectors) return nullptr;
        return bytes.data() + (size_t(s) + 1) * sectorSize;
    };
    const size_t perSector = sectorSize / 4;

    // the sectors of the allocation table, from the header and the chain after it
    std::vector<uint32_t> fat;
    for (size_t i = 0; i < 109; ++i) {
        uint32_t s = le32At(bytes.data() + 76 + 4 * i);
        // Values from 0xFFFFFFFA up are marks such as "free" or "end of chain" and not sector
        // numbers.
        if (s >= 0xFFFFFFFA) break;
        fat.push_back(s);
    }
    uint32_t difat = le32At(bytes.data() + 68);
    // Damaged links can form a ring. A sound chain cannot visit more sectors than the file has, so
    // counting the hops ends the loop.
    for (size_t hops = 0; difat < 0xFFFFFFFA && hops < sectors; ++hops) {
        const uint8_t* p = sectorAt(difat);
        if (!p) break;
        // The last entry of such a sector is the link to the next one, so the loop stops before
        // it: at 512 bytes there are 127 entries and the link at byte 508.
        for (size_t i = 0; i + 1 < perSector; ++i) {
            uint32_t s = le32At(p + 4 * i);
            if (s < 0xFFFFFFFA) fat.push_back(s);
        }
        difat = le32At(p + sectorSize - 4);
    }
    // Looks up the successor of sector s in the allocation table. With 128 entries per sector,
    // sector 300 is entry 44 of the third table sector. Where the table does not reach, the answer
    // is 0xFFFFFFFE, which ends the caller's loop like a normal end of chain.
    auto nextSector = [&](uint32_t s) -> uint32_t {
        size_t which = s / perSector;
        if (which >= fat.size()) return 0xFFFFFFFE;
        const uint8_t* p = sectorAt(fat[which]);
        if (!p) return 0xFFFFFFFE;
        return le32At(p + 4 * (s % perSector));
    };

    // the directory's entries: type, left and right sibling, first child
    struct Entry { uint8_t type; uint32_t left, right, child; };
    std::vector<Entry> dir;
    uint32_t s = le32At(bytes.data() + 48);
    for (size_t hops = 0; s < 0xFFFFFFFA && hops < sectors; ++hops) {
        const uint8_t* p = sectorAt(s);
        if (!p) break;
        // Directory entries are 128 bytes long, so a 512-byte sector holds four.
        for (size_t at = 0; at + 128 <= sectorSize; at += 128) {
            const uint8_t* e = p + at;
            dir.push_back({e[0x42], le32At(e + 0x44), le32At(e + 0x48), le32At(e + 0x4C)});
        }
        s = nextSector(s);
    }
    if (dir.empty()) return false;

    // Lets each entry be expanded once at most, so links that lead back to an earlier entry cannot
    // keep the walk going.
    std::vector<bool> seen(dir.size());
    // The pending entries are kept on the heap, so a deep file costs memory and not stack. What
    // lies directly in the root has depth 1.
    std::vector<std::pair<uint32_t, int>> todo{{dir[0].child, 1}};
    seen[0] = true;
    while (!todo.empty()) {
        auto [id, depth] = todo.back();
        todo.pop_back();
        // The size check also catches 0xFFFFFFFF, the mark for "no entry".
        if (id >= dir.size() || seen[id]) continue;
        seen[id] = true;
        const Entry& e = dir[id];
        if (depth > kMaxNesting) return true;
        // Siblings form a binary tree within one storage, so following them keeps the depth. Only
        // the child link of a storage, type 1, goes a level down. An entry at depth 64 still
        // passes and one at 65 refuses the file.
        todo.push_back({e.left, depth});
        todo.push_back({e.right, depth});
        if (e.type == 1) todo.push_back({e.child, depth + 1});
    }
    return false;
}

// Builds the tree for the bytes of a file. The size and signature checks come first because
// nestedTooDeep reads the header without checks of its own, and the nesting check comes before
// libgsf, which recurses. Bytes that are no compound file give STG_E_FILEALREADYEXISTS, the
// platform's answer for opening a file of another kind.
HRESULT parseFile(const std::vector<uint8_t>& bytes, NodePtr& root)
{
    if (bytes.size() < 512 || std::memcmp(bytes.data(), kSignature, 8) != 0) return STG_E_FILEALREADYEXISTS;
    if (nestedTooDeep(bytes)) return STG_E_DOCFILECORRUPT;
    // FALSE leaves the bytes with the caller, so they must stay in place until ole is released.
    GsfInput* in = gsf_input_memory_new(bytes.data(), gsf_off_t(bytes.size()), FALSE);
    GError* err = nullptr;
    GsfInfile* ole = gsf_infile_msole_new(in, &err);
    // ole holds its own reference to the input, so this one can go at once, whether or not ole was
    // created.
    g_object_unref(in);
    if (err) g_error_free(err);
    if (!ole) return STG_E_DOCFILECORRUPT;
    root = std::make_shared<Node>();
    root->storage = true;
    uint8_t b[16] = {};
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole), b)) root->clsid = clsidFromBytes(b);
    HRESULT hr = loadDir(GSF_INFILE(ole), *root);
    g_object_unref(ole);
    return hr;
}

// Writes the children of n and, through recursion, what lies below them. The sort works on a list
// of pointers, so the order in the live tree stays untouched.
bool writeDir(GsfOutfile* parent, const Node& n)
{
    std::vector<const Node*> kids;
    for (auto& c : n.children) kids.push_back(c.get());
    std::sort(kids.begin(), kids.end(), [](const Node* a, const Node* b) { return nameLess(a->name, b->name); });
    for (const Node* c : kids) {
        std::string u8 = win32::Utf16ToUtf8(c->name);
        GsfOutput* out = gsf_outfile_new_child(parent, u8.c_str(), c->storage);
        if (!out) return false;
        bool ok = true;
        if (c->storage) {
            uint8_t b[16];
            clsidToBytes(c->clsid, b);
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), b);
            ok = writeDir(GSF_OUTFILE(out), *c);
        } else if (!c->data.empty()) {
            ok = gsf_output_write(out, c->data.size(), c->data.data());
        }
        // The close stands first so that it also runs after a failed write. With the operands
        // swapped, a failure would leave the child open.
        ok = gsf_output_close(out) && ok;
        g_object_unref(out);
        if (!ok) return false;
    }
    return true;
}

// Produces the whole compound file in memory, so a failure here happens before the disk is
// touched. bytes is filled only on success.
bool serialise(const Node& root, std::vector<uint8_t>& bytes)
{
    GsfOutput* mem = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(mem);
    bool ok = ole != nullptr;
    if (ok) {
        uint8_t b[16];
        clsidToBytes(root.clsid, b);
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole), b);
        ok = writeDir(ole, root);
        ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
        g_object_unref(ole);
    }
    if (ok) {
        // The memory belongs to mem, so it has to be copied out before mem is released.
        const guint8* p = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(mem));
        gsf_off_t size = gsf_output_size(mem);
        bytes.assign(p, p + size);
    }
    // the outfile closed its sink already
    if (!gsf_output_is_closed(mem)) gsf_output_close(mem);
    g_object_unref(mem);
    return ok;
}

bool readAll(int fd, std::vector<uint8_t>& bytes)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        // Reads at an explicit offset, so an interrupted call can simply be repeated for the same
        // place.
        ssize_t r = pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += size_t(r);
    }
    bytes.resize(got);
    return true;
}

// Gives "." for "a.dat", "/" for "/a.dat" and "/x" for "/x/a.dat", so that adding "/" and a name
// leads to the same folder.
std::string folderOf(const std::string& path)
{
    size_t s = path.rfind('/');
    return s == std::string::npos ? std::string(".") : (s == 0 ? std::string("/") : path.substr(0, s));
}

std::string baseOf(const std::string& path)
{
    size_t s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

// Writes bytes to a new file beside path, flushes it and renames it over path.
HRESULT replaceFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string dir = folderOf(path);
    // The copy has to be in the same folder, because rename cannot cross file systems. For
    // "/x/a.dat" the pattern is "/x/.a.dat.XXXXXX", and mkstemp fills in the last six characters.
    std::string tmp = dir + "/." + baseOf(path) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return fromErrno(errno);
    struct stat st;
    // mkstemp makes the file accessible to its owner alone. The copy takes over the permissions of
    // the file it replaces, or 0644 when there is none yet.
    fchmod(fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    size_t put = 0;
    int err = 0;
    while (put < bytes.size()) {
        ssize_t w = write(fd, bytes.data() + put, bytes.size() - put);
        if (w < 0 && errno == EINTR) continue;
        // write may take fewer bytes than offered, so the loop goes on from put. A write that
        // takes none at all counts as a full disk.
        if (w <= 0) { err = w < 0 ? errno : ENOSPC; break; }
        put += size_t(w);
    }
    // The content must reach the disk before the rename. In the other order a crash could leave
    // the final name on an incomplete file.
    if (!err && fsync(fd) != 0) err = errno;
    // Closes in any case, but an earlier error is the one reported.
    if (close(fd) != 0 && !err) err = errno;
    if (!err && rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        // The rename is the last step that can fail, so the old file is still whole at this point.
        unlink(tmp.c_str());
        return fromErrno(err);
    }
    // Flushes the folder too, so that the rename itself outlasts a crash. A failure is not
    // reported, since the new file is already in place.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return S_OK;
}

// Removes what a commit that never finished left beside the file: its new copy, named as
// replaceFile names it. Only a writer holding the file alone calls this, so no commit is running.
void removeLeftovers(const std::string& path)
{
    const std::string prefix = "." + baseOf(path) + ".";
    DIR* d = opendir(folderOf(path).c_str());
    if (!d) return;
    std::vector<std::string> gone;
    while (dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        // Accepts the prefix followed by exactly six letters or digits. For "a.dat" the lock file
        // ".a.dat.lock" has a tail of four and is therefore left alone.
        if (n.size() != prefix.size() + 6 || n.substr(0, prefix.size()) != prefix) continue;
        std::string_view tail = n.substr(prefix.size());
        if (std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            gone.emplace_back(n);
    }
    closedir(d);
    // Deleting starts after the folder has been read, so the listing does not change under
    // readdir.
    for (const std::string& n : gone) {
        std::string p = folderOf(path) + "/" + n;
        struct stat st;
        // lstat looks at the entry itself, so a symbolic link with a matching name is not removed.
        if (lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(p.c_str());
    }
}

// ---- the open file ----

struct DocFile
{
    std::string path;
    // Holds the lock for as long as the DocFile lives; closing it gives the lock up.
    int lockFd = -1;
    // Set when takeLock could open no lock file and locked the data file instead. flush then
    // refuses to write, since a rename would put a new, unlocked file under the name.
    bool lockOnFile = false;
    bool writable = false;
    bool transacted = false;
    // The live tree has changes that are not on disk.
    bool dirty = false;
    int openElements = 0;  // sub-elements currently held
    NodePtr root;
    NodePtr committed;  // the tree as last written: a revert's target, and what a failed write returns to

    ~DocFile()
    {
        if (lockFd >= 0) close(lockFd);
    }

    // Writes the whole tree. When that fails, a file in direct mode returns to what the disk
    // holds, so nothing unsaved is read back as if it were kept.
    HRESULT flush()
    {
        HRESULT hr = S_OK;
        std::vector<uint8_t> bytes;
        if (!writable || lockOnFile) hr = STG_E_ACCESSDENIED;
        else if (!serialise(*root, bytes)) hr = STG_E_WRITEFAULT;
        else hr = replaceFile(path, bytes);
        if (SUCCEEDED(hr)) {
            dirty = false;
            // A copy and not the same nodes, because later edits go on in root.
            committed = deepCopy(root);
        } else if (!transacted && committed) {
            // Not reached while a new file is being created, as there is no committed tree before
            // the first write succeeds. A transacted file keeps its changes and its dirty flag, so
            // the commit can be repeated.
            backToCommitted();
        }
        return hr;
    }

    // The root node stays (its storage object holds it); what is below it is the last write's.
    void backToCommitted()
    {
        // Objects open on the old nodes now report STG_E_REVERTED instead of working on a tree
        // that will not be saved.
        for (auto& c : root->children) markRemoved(c);
        // Copies again, so that committed stays available for the next failure.
        NodePtr copy = deepCopy(committed);
        root->children = std::move(copy->children);
        root->clsid = copy->clsid;
        dirty = false;
    }

    // A commit of any element in direct mode makes what changed durable and tells how that went.
    HRESULT commitElement() { return dirty && !transacted ? flush() : S_OK; }

    // Called from the destructors of streams and sub-storages. In direct mode the last one to go
    // writes the file, which gathers the changes of several open elements into one write. A
    // destructor cannot return the result, so a caller who needs to know it has to call Commit
    // first.
    void elementReleased()
    {
        if (--openElements == 0 && dirty && !transacted) flush();
    }
};
using FilePtr = std::shared_ptr<DocFile>;

// Locks a file beside the data file, such as "/x/.a.dat.lock". Each save replaces the data file by
// a rename, and a lock on it would stay with the replaced file. A lock file that cannot be written
// is opened for reading, which is enough for flock, and failing that the data file itself is
// locked.
HRESULT takeLock(DocFile& f, bool exclusive)
{
    std::string lockPath = folderOf(f.path) + "/." + baseOf(f.path) + ".lock";
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fd = open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fromErrno(errno);
        f.lockOnFile = true;
    }
    // Does not wait: a conflicting lock is reported at once as a share violation. flock belongs to
    // the opening, so a second opening in the same process conflicts as well.
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        // Saved first because close may change errno.
        int e = errno;
        close(fd);
        return e == EWOULDBLOCK ? STG_E_SHAREVIOLATION : fromErrno(e);
    }
    f.lockFd = fd;
    return S_OK;
}

// The access is a value in the low two bits and not a set of flags, and reading is 0, so it has to
// be compared after masking.
bool writeMode(DWORD mode) { return (mode & 3) == STGM_WRITE || (mode & 3) == STGM_READWRITE; }

NodePtr findChild(const Node& parent, std::u16string_view name)
{
    for (auto& c : parent.children)
        if (StgNamesEqual(c->name, name)) return c;
    return nullptr;
}

// Takes the child out of its parent and marks it. Objects that hold the node keep it in memory.
// The callers set the dirty flag.
void removeChild(Node& parent, const NodePtr& child)
{
    auto it = std::find(parent.children.begin(), parent.children.end(), child);
    if (it != parent.children.end()) parent.children.erase(it);
    markRemoved(child);
}

// A stream object over one node. Several objects may be open on the same node: they share its
// data, while position and access mode belong to each. It starts with one reference, which is the
// caller's.
class StreamImpl final : public IStream
{
public:
    StreamImpl(FilePtr f, NodePtr n, DWORD mode) : m_file(std::move(f)), m_node(std::move(n)), m_mode(mode)
    {
        ++m_file->openElements;
    }
    // May write the file. m_file is still valid here, since members are destroyed after this body.
    ~StreamImpl() { m_file->elementReleased(); }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
            *out = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // Kept in a local because the member no longer exists after the delete.
        ULONG r = --m_refs;
        if (r == 0) delete this;
        return r;
    }

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        if (read) *read = 0;
        if (m_node->removed) return STG_E_REVERTED;
        if (!buffer && count) return STG_E_INVALIDPOINTER;
        const auto& d = m_node->data;
        // A position at or past the end gives 0 bytes and no error. In a 10-byte stream at
        // position 8, a read of 5 returns 2 bytes and S_FALSE.
        uint64_t n = m_pos >= d.size() ? 0 : std::min<uint64_t>(count, d.size() - m_pos);
        if (n) std::memcpy(buffer, d.data() + m_pos, size_t(n));
        m_pos += n;
        if (read) *read = ULONG(n);
        return n < count ? S_FALSE : S_OK;
    }

    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        if (written) *written = 0;
        if (m_node->removed) return STG_E_REVERTED;
        if (!writeMode(m_mode)) return STG_E_ACCESSDENIED;
        if (!buffer && count) return STG_E_INVALIDPOINTER;
        auto& d = m_node->data;
        // Checked before the data grows, so a refused write changes nothing. The sum cannot wrap,
        // because Seek keeps m_pos within the positive signed range.
        if (m_pos + count > (uint64_t(1) << 31)) return STG_E_MEDIUMFULL;
        // Writing past the end fills the gap with zeros: two bytes at position 10 of a 4-byte
        // stream make it 12 long, with zeros in 4 to 9.
        if (m_pos + count > d.size()) d.resize(size_t(m_pos + count));
        if (count) std::memcpy(d.data() + m_pos, buffer, count);
        m_pos += count;
        m_file->dirty = m_file->dirty || count > 0;
        if (written) *written = count;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        if (m_node->removed) return STG_E_REVERTED;
        int64_t base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = int64_t(m_pos); break;
        case STREAM_SEEK_END: base = int64_t(m_node->data.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        // A position past the end is allowed and does not change the size. A position before the
        // start is refused, and m_pos then stays where it was.
        int64_t p = base + move.QuadPart;
        if (p < 0) return STG_E_INVALIDFUNCTION;
        m_pos = uint64_t(p);
        if (newPosition) newPosition->QuadPart = m_pos;
        return S_OK;
    }

    // Cuts the data or extends it with zeros. m_pos stays, so it may end up past the new end,
    // which Read and Write both handle.
    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        if (m_node->removed) return STG_E_REVERTED;
        if (!writeMode(m_mode)) return STG_E_ACCESSDENIED;
        if (size.QuadPart > (uint64_t(1) << 31)) return STG_E_MEDIUMFULL;
        if (size.QuadPart != m_node->data.size()) {
            m_node->data.resize(size_t(size.QuadPart));
            m_file->dirty = true;
        }
        return S_OK;
    }

    // Writes the whole file and not just this stream, and only in direct mode. A stream opened for
    // reading has nothing to commit and succeeds.
    HRESULT Commit(DWORD) override
    {
        if (m_node->removed) return STG_E_REVERTED;
        return writeMode(m_mode) ? m_file->commitElement() : S_OK;
    }
    HRESULT Revert() override { return S_OK; }

    HRESULT Stat(STATSTG* stat, DWORD flags) override
    {
        if (!stat) return STG_E_INVALIDPOINTER;
        if (m_node->removed) return STG_E_REVERTED;
        *stat = STATSTG{};
        if (!(flags & STATFLAG_NONAME)) stat->name = m_node->name;
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = m_node->data.size();
        stat->grfMode = m_mode;
        return S_OK;
    }

    // The copy shares the data and starts at the same position, but moves on its own. It counts as
    // a further open element.
    HRESULT Clone(IStream** out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        if (m_node->removed) return STG_E_REVERTED;
        auto* s = new StreamImpl(m_file, m_node, m_mode);
        s->m_pos = m_pos;
        *out = s;
        return S_OK;
    }

private:
    FilePtr m_file;
    NodePtr m_node;
    DWORD m_mode;
    uint64_t m_pos = 0;
    ULONG m_refs = 1;
};

// A storage object over one node. The root object is not counted among the open elements, so
// releasing the last child can write the file while the root is still open.
class StorageImpl final : public IStorage
{
public:
    StorageImpl(FilePtr f, NodePtr n, DWORD mode, bool isRoot)
        : m_file(std::move(f)), m_node(std::move(n)), m_mode(mode), m_root(isRoot)
    {
        if (!m_root) ++m_file->openElements;
    }
    // The root writes what no sub-element's release has written, for example a DestroyElement or
    // SetClass with no child open. Uncommitted changes of a transacted file are dropped.
    ~StorageImpl()
    {
        if (!m_root) m_file->elementReleased();
        else if (m_file->dirty && !m_file->transacted && m_file->writable) m_file->flush();
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IStorage) {
            *out = static_cast<IStorage*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG r = --m_refs;
        if (r == 0) delete this;
        return r;
    }

    HRESULT CreateStream(LPCOLESTR name, DWORD mode, IStream** out) override
    {
        return create(name, mode, false, reinterpret_cast<void**>(out));
    }
    HRESULT CreateStorage(LPCOLESTR name, DWORD mode, IStorage** out) override
    {
        return create(name, mode, true, reinterpret_cast<void**>(out));
    }

    HRESULT OpenStream(LPCOLESTR name, DWORD mode, IStream** out) override
    {
        NodePtr n;
        HRESULT hr = open(name, mode, false, n);
        if (FAILED(hr)) return hr;
        *out = new StreamImpl(m_file, n, mode);
        return S_OK;
    }
    HRESULT OpenStorage(LPCOLESTR name, DWORD mode, IStorage** out) override
    {
        NodePtr n;
        HRESULT hr = open(name, mode, true, n);
        if (FAILED(hr)) return hr;
        *out = new StorageImpl(m_file, n, mode, false);
        return S_OK;
    }

    // Copies the elements into dest one by one. A stream replaces one of the same name, while a
    // storage that already exists in dest is opened and merged into. The first failure ends the
    // copy, and what was copied before stays.
    HRESULT CopyTo(IStorage* dest) override
    {
        if (!dest) return STG_E_INVALIDPOINTER;
        if (m_node->removed) return STG_E_REVERTED;
        std::vector<STATSTG> list;
        // Works from a list taken beforehand, so creating elements in dest cannot disturb the
        // loop.
        HRESULT hr = EnumElements(&list);
        if (FAILED(hr)) return hr;
        for (const STATSTG& e : list) {
            if (e.type == STGTY_STREAM) {
                IStream* src = nullptr;
                IStream* dst = nullptr;
                hr = OpenStream(e.name.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &src);
                if (SUCCEEDED(hr))
                    hr = dest->CreateStream(e.name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &dst);
                if (SUCCEEDED(hr)) {
                    std::vector<uint8_t> buf(e.cbSize.QuadPart);
                    ULONG got = 0;
                    // For an empty stream the buffer pointer may be null, which Read and Write
                    // accept when the count is 0.
                    hr = src->Read(buf.data(), ULONG(buf.size()), &got);
                    if (SUCCEEDED(hr)) hr = dst->Write(buf.data(), got, nullptr);
                }
                if (dst) dst->Release();
                if (src) src->Release();
            } else {
                IStorage* src = nullptr;
                IStorage* dst = nullptr;
                hr = OpenStorage(e.name.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &src);
                if (SUCCEEDED(hr)) {
                    hr = dest->OpenStorage(e.name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &dst);
                    if (FAILED(hr))
                        hr = dest->CreateStorage(e.name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &dst);
                }
                if (SUCCEEDED(hr)) hr = dst->SetClass(e.clsid);
                if (SUCCEEDED(hr)) hr = src->CopyTo(dst);
                // Runs after failures too; the null checks cover the objects that were never
                // opened.
                if (dst) dst->Release();
                if (src) src->Release();
            }
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    // A sub-element passes the call on to commitElement, which does nothing in transacted mode.
    // The root of a transacted file writes even without changes, while a direct one skips that
    // write.
    HRESULT Commit(DWORD) override
    {
        if (m_node->removed) return STG_E_REVERTED;
        if (!writeMode(m_mode)) return S_OK;
        if (!m_root) return m_file->commitElement();
        if (!m_file->dirty && !m_file->transacted) return S_OK;
        return m_file->flush();
    }

    HRESULT Revert() override
    {
        // Only a transacted root has something to go back to; elsewhere the call succeeds without
        // effect.
        if (!m_root || !m_file->transacted) return S_OK;
        markRemoved(m_file->root);
        // committed is set for any transacted file, by the open or by the first write of a new
        // one. Copying it keeps it usable for another Revert. This object moves to the new root,
        // while objects opened from the old tree stay on marked nodes.
        m_file->root = deepCopy(m_file->committed);
        m_node = m_file->root;
        m_file->dirty = false;
        return S_OK;
    }

    HRESULT EnumElements(std::vector<STATSTG>* out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        if (m_node->removed) return STG_E_REVERTED;
        out->clear();
        for (auto& c : m_node->children) {
            STATSTG s;
            s.name = c->name;
            s.type = c->storage ? STGTY_STORAGE : STGTY_STREAM;
            s.cbSize.QuadPart = c->storage ? 0 : c->data.size();
            s.clsid = c->clsid;
            out->push_back(std::move(s));
        }
        // Sorted the way writeDir stores the names, so the order is the same before and after
        // saving.
        std::sort(out->begin(), out->end(), [](const STATSTG& a, const STATSTG& b) { return nameLess(a.name, b.name); });
        return S_OK;
    }

    HRESULT DestroyElement(LPCOLESTR name) override
    {
        if (m_node->removed) return STG_E_REVERTED;
        if (!name) return STG_E_INVALIDPOINTER;
        if (!StgIsValidElementName(name)) return STG_E_INVALIDNAME;
        if (!writeMode(m_mode)) return STG_E_ACCESSDENIED;
        NodePtr c = findChild(*m_node, name);
        if (!c) return STG_E_FILENOTFOUND;
        removeChild(*m_node, c);
        m_file->dirty = true;
        return S_OK;
    }

    HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override
    {
        if (m_node->removed) return STG_E_REVERTED;
        if (!oldName || !newName) return STG_E_INVALIDPOINTER;
        if (!StgIsValidElementName(oldName) || !StgIsValidElementName(newName)) return STG_E_INVALIDNAME;
        if (!writeMode(m_mode)) return STG_E_ACCESSDENIED;
        NodePtr c = findChild(*m_node, oldName);
        if (!c) return STG_E_FILENOTFOUND;
        NodePtr other = findChild(*m_node, newName);
        // Finding c itself is allowed, so a change of case alone, "layout" to "Layout", works. The
        // node stays the same, so objects open on it remain valid.
        if (other && other != c) return STG_E_FILEALREADYEXISTS;
        c->name = newName;
        m_file->dirty = true;
        return S_OK;
    }

    HRESULT SetClass(REFCLSID clsid) override
    {
        if (m_node->removed) return STG_E_REVERTED;
        if (!writeMode(m_mode)) return STG_E_ACCESSDENIED;
        // Setting the same class again does not mark the file dirty and so causes no write.
        if (!(m_node->clsid == clsid)) {
            m_node->clsid = clsid;
            m_file->dirty = true;
        }
        return S_OK;
    }

    HRESULT Stat(STATSTG* stat, DWORD flags) override
    {
        if (!stat) return STG_E_INVALIDPOINTER;
        if (m_node->removed) return STG_E_REVERTED;
        *stat = STATSTG{};
        // The root node has no name of its own, so the path of the file is reported instead.
        if (!(flags & STATFLAG_NONAME))
            stat->name = m_root ? win32::Utf8ToUtf16(m_file->path) : m_node->name;
        stat->type = STGTY_STORAGE;
        stat->grfMode = m_mode;
        stat->clsid = m_node->clsid;
        return S_OK;
    }

private:
    // The checks shared by create and open. The removed flag comes first, so an object from a
    // reverted tree gives STG_E_REVERTED whatever the name is.
    HRESULT checkName(LPCOLESTR name) const
    {
        if (m_node->removed) return STG_E_REVERTED;
        if (!name) return STG_E_INVALIDPOINTER;
        if (!StgIsValidElementName(name)) return STG_E_INVALIDNAME;
        return S_OK;
    }

    // Adds an empty child and returns an object for it. Both this storage and the requested mode
    // must allow writing. With STGM_CREATE an existing child of the same name is replaced, whether
    // stream or storage, and objects open on it become invalid.
    HRESULT create(LPCOLESTR name, DWORD mode, bool storage, void** out)
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        HRESULT hr = checkName(name);
        if (FAILED(hr)) return hr;
        if (!writeMode(m_mode) || !writeMode(mode)) return STG_E_ACCESSDENIED;
        NodePtr old = findChild(*m_node, name);
        if (old) {
            if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
            removeChild(*m_node, old);
        }
        auto n = std::make_shared<Node>();
        n->name = name;
        n->storage = storage;
        m_node->children.push_back(n);
        m_file->dirty = true;
        // Converts to the interface type before the pointer becomes void*, because the caller
        // reads it back as exactly that type.
        if (storage) *out = static_cast<IStorage*>(new StorageImpl(m_file, n, mode, false));
        else *out = static_cast<IStream*>(new StreamImpl(m_file, n, mode));
        return S_OK;
    }

    HRESULT open(LPCOLESTR name, DWORD mode, bool storage, NodePtr& n)
    {
        HRESULT hr = checkName(name);
        if (FAILED(hr)) return hr;
        // A child cannot get more access than its parent has.
        if (writeMode(mode) && !writeMode(m_mode)) return STG_E_ACCESSDENIED;
        n = findChild(*m_node, name);
        // A stream asked for as a storage, or the reverse, counts as not found.
        if (!n || n->storage != storage) return STG_E_FILENOTFOUND;
        return S_OK;
    }

    FilePtr m_file;
    NodePtr m_node;
    DWORD m_mode;
    bool m_root;
    ULONG m_refs = 1;
};

// Decides between an exclusive and a shared lock. Denying others the right to write is exclusive
// only for a writer; readers who ask for it share the lock with each other and keep exclusive
// writers out.
bool exclusiveMode(DWORD mode)
{
    DWORD share = mode & 0x70;
    // without a sharing flag the platform shares nothing
    return share == STGM_SHARE_EXCLUSIVE || share == 0 || share == STGM_SHARE_DENY_READ ||
           (share == STGM_SHARE_DENY_WRITE && writeMode(mode));
}

}  // namespace

bool StgIsValidElementName(std::u16string_view name)
{
    // A directory entry has room for 32 units including the terminator, hence at most 31.
    if (name.empty() || name.size() > 31) return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0) return false;
    return true;
}

// Comparing lengths first loses no match, because upper never changes the length. Uses the same
// mapping as nameLess, so two names are equal exactly when neither sorts before the other.
bool StgNamesEqual(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// Creates an empty compound file, or replaces an existing one when STGM_CREATE is given. A missing
// file is the normal case here, so ERROR_FILE_NOT_FOUND passes the checks.
HRESULT StgCreateDocfile(LPCOLESTR path, DWORD mode, DWORD, IStorage** out)
{
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!path) return STG_E_INVALIDNAME;
    if (!writeMode(mode)) return STG_E_INVALIDFLAG;
    std::string native;
    DWORD r = win32::ResolvePath(path, native);
    if (r == ERROR_PATH_NOT_FOUND) return STG_E_PATHNOTFOUND;
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return STG_E_INVALIDNAME;
    if (r == ERROR_SUCCESS && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    auto f = std::make_shared<DocFile>();
    f->path = native;
    f->writable = true;
    f->transacted = (mode & STGM_TRANSACTED) != 0;
    f->root = std::make_shared<Node>();
    f->root->storage = true;
    HRESULT hr = takeLock(*f, exclusiveMode(mode));
    if (FAILED(hr)) return hr;
    // Without a lock file flush would refuse the first write, so the call ends here.
    if (f->lockOnFile) return STG_E_ACCESSDENIED;
    // Under a shared lock another opening could be in the middle of a commit, and its temporary
    // file must stay.
    if (exclusiveMode(mode)) removeLeftovers(native);
    struct stat st;
    // The superuser passes access() even on a read-only file, so the permission bits are looked at
    // as well.
    if (r == ERROR_SUCCESS && (access(native.c_str(), W_OK) != 0 ||
                               (stat(native.c_str(), &st) == 0 && (st.st_mode & 0222) == 0)))
        return STG_E_ACCESSDENIED;
    // the file exists from the start, as an empty compound file
    hr = f->flush();
    if (FAILED(hr)) return hr;
    *out = new StorageImpl(f, f->root, mode, true);
    return S_OK;
}

// Opens an existing compound file. The lock is taken before the file is read, so no exclusive
// writer can replace it between reading and locking. The whole content is then in memory, and the
// data file is closed again before the function returns.
HRESULT StgOpenStorage(LPCOLESTR path, IStorage*, DWORD mode, void*, DWORD, IStorage** out)
{
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!path) return STG_E_INVALIDNAME;
    std::string native;
    DWORD r = win32::ResolvePath(path, native);
    if (r == ERROR_FILE_NOT_FOUND) return STG_E_FILENOTFOUND;
    if (r == ERROR_PATH_NOT_FOUND) return STG_E_PATHNOTFOUND;
    if (r != ERROR_SUCCESS) return STG_E_INVALIDNAME;
    bool write = writeMode(mode);
    if (access(native.c_str(), write ? (R_OK | W_OK) : R_OK) != 0) return fromErrno(errno);
    // a file without write permission is read-only for everyone, the superuser included
    struct stat st;
    if (write && stat(native.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) return STG_E_ACCESSDENIED;
    auto f = std::make_shared<DocFile>();
    f->path = native;
    f->writable = write;
    f->transacted = (mode & STGM_TRANSACTED) != 0;
    HRESULT hr = takeLock(*f, exclusiveMode(mode));
    if (FAILED(hr)) return hr;
    if (write && exclusiveMode(mode) && !f->lockOnFile) removeLeftovers(native);
    int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fromErrno(errno);
    std::vector<uint8_t> bytes;
    bool ok = readAll(fd, bytes);
    close(fd);
    if (!ok) return STG_E_READFAULT;
    hr = parseFile(bytes, f->root);
    if (FAILED(hr)) return hr;
    // The second copy serves a failed write and a Revert. A file opened for reading in direct mode
    // can have neither, so it does without.
    if (f->writable || f->transacted) f->committed = deepCopy(f->root);
    *out = new StorageImpl(f, f->root, mode, true);
    return S_OK;
}

// Looks at the signature alone and takes no lock, so S_OK does not mean that the file will open. A
// file shorter than eight bytes gives S_FALSE, while a missing one gives an error.
HRESULT StgIsStorageFile(LPCOLESTR path)
{
    if (!path) return STG_E_INVALIDNAME;
    std::string native;
    DWORD r = win32::ResolvePath(path, native);
    if (r == ERROR_FILE_NOT_FOUND || r == ERROR_PATH_NOT_FOUND) return STG_E_FILENOTFOUND;
    if (r != ERROR_SUCCESS) return STG_E_INVALIDNAME;
    int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fromErrno(errno);
    uint8_t head[8] = {};
    ssize_t n = pread(fd, head, 8, 0);
    close(fd);
    return n == 8 && std::memcmp(head, kSignature, 8) == 0 ? S_OK : S_FALSE;
}

// Codes without a text of their own here are passed on to the system's error texts.
std::u16string StgErrorText(HRESULT hr)
{
    switch (hr) {
    case STG_E_FILENOTFOUND: return u"The system cannot find the file specified.";
    case STG_E_PATHNOTFOUND: return u"The system cannot find the path specified.";
    case STG_E_ACCESSDENIED: return u"Access Denied.";
    case STG_E_INVALIDHANDLE: return u"Attempted an operation on an invalid object.";
    case STG_E_INSUFFICIENTMEMORY: return u"There is insufficient memory available to complete operation.";
    case STG_E_INVALIDPOINTER: return u"Invalid pointer error.";
    case STG_E_WRITEFAULT: return u"A disk error occurred during a write operation.";
    case STG_E_READFAULT: return u"A disk error occurred during a read operation.";
    case STG_E_SHAREVIOLATION: return u"A share violation has occurred.";
    case STG_E_LOCKVIOLATION: return u"A lock violation has occurred.";
    case STG_E_FILEALREADYEXISTS: return u"File already exists.";
    case STG_E_INVALIDPARAMETER: return u"Invalid parameter error.";
    case STG_E_MEDIUMFULL: return u"There is insufficient disk space to complete operation.";
    case STG_E_INVALIDHEADER: return u"The file could not be opened because it is not a compound file.";
    case STG_E_INVALIDNAME: return u"The name is not valid.";
    case STG_E_INVALIDFLAG: return u"Invalid flag error.";
    case STG_E_REVERTED: return u"The object has been invalidated by a subsequent revert operation.";
    case STG_E_DOCFILECORRUPT: return u"The compound file is corrupt.";
    case STG_E_INVALIDFUNCTION: return u"Unable to perform requested operation.";
    default: return win32::GetSystemErrorText(static_cast<DWORD>(hr));
    }
}
