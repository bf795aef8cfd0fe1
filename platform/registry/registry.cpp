/*
 * Serves the Win32 registry calls from two hive files, one for the user and one for the machine,
 * and merges their Software\Classes branches into the classes root. A typical call takes the
 * registry lock, finds its handle, lets sync bring the hives it reads up to date and resolves the
 * handle to key pointers, one per hive. Reads answer from those pointers. Changes go through
 * mutate, which locks the hive file, re-reads it, applies a lambda and saves, so keys found before
 * mutate must be looked up again inside it.
 */
#include "platform/registry/registry.h"

#include "platform/registry/hive.h"
#include "platform/registry/testing.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace win32 {

namespace {

// Classes is no hive of its own: it is Software\Classes of both hives seen as one, with the user's
// entries in front and new data going to the user's hive.
enum class RootKind { User, Machine, Classes };

// The keys a handle reads from: one key, or for classes the user's and the machine's.
struct View
{
    // Either pointer is null when that hive lacks the key or the root does not read from it. Both
    // point into the hive trees, so they are good only until the tree changes or is read again.
    reg::Key* user = nullptr;
    reg::Key* machine = nullptr;
    // The user's key comes first; findValue and mergedSubkeys rely on this order to let the user's
    // entries win over the machine's.
    std::vector<reg::Key*> Layers() const
    {
        std::vector<reg::Key*> v;
        if (user) v.push_back(user);
        if (machine) v.push_back(machine);
        return v;
    }
};

// A handle stores a path and an id instead of owning a key, because a re-read of the file replaces
// the key objects. resolve turns the path back into keys and compares the id, so a key deleted and
// created again under the same path does not pass for the old one.
struct Handle
{
    RootKind root = RootKind::User;
    std::vector<std::u16string> path;  // below the root (for classes: below Software\Classes)
    uint64_t id = 0;                   // the key's id; 0 for classes, which span two hives
    REGSAM access = 0;
    // the keys last found for the path, good while both trees are as they were then; a copy
    // (which may get another path) starts without
    struct Found
    {
        View view;
        // The tree versions count up from 0, so the all-ones start value matches no tree and
        // forces a full lookup on first use.
        uint64_t userVersion = ~uint64_t{0}, machineVersion = ~uint64_t{0};
        Found() = default;
        // Copies nothing on purpose: RegCreateKeyEx copies a handle and then changes its path, and
        // the base key's pointers would be wrong for the new path.
        Found(const Found&) {}
        Found& operator=(const Found&)
        {
            view = View{};
            userVersion = machineVersion = ~uint64_t{0};
            return *this;
        }
    };
    // Mutable because resolve fills it in through a const Handle; it changes how fast a lookup is,
    // not its result.
    mutable Found found;
};

using Path = std::vector<std::u16string>;

// Asking for any of these on a machine key needs a writable machine hive. The test runs on the
// result of mapAccess, so a generic write request counts too.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000 | 0x00040000 |
                                0x00080000;
constexpr uintptr_t kClassesRoot = 0x80000000u;
constexpr uintptr_t kCurrentUser = 0x80000001u;
constexpr uintptr_t kLocalMachine = 0x80000002u;
// End of the range that RegCloseKey accepts without doing anything. findHandle serves just the
// first three values of that range; the others are looked up like ordinary handles.
constexpr uintptr_t kLastPredefined = 0x80000006u;

const Path kClasses{u"Software", u"Classes"};

// All state of the module, guarded by m. The mutex is not recursive, so the public functions take
// it and the helpers below expect it to be held already.
struct Registry
{
    std::mutex m;
    reg::HiveFile user{u"HKEY_CURRENT_USER", true};
    reg::HiveFile machine{u"HKEY_LOCAL_MACHINE", false};
    std::unordered_map<uintptr_t, Handle> handles;
    // Grows by 4 per handle (0x1000, 0x1004, 0x1008), so the value of a closed handle is not given
    // to a later one and its use ends in ERROR_INVALID_HANDLE.
    uintptr_t next = 0x1000;
    // the predefined roots (a root's id follows its hive)
    Handle userRoot{RootKind::User, {}, 0, KEY_ALL_ACCESS, {}};
    Handle machineRoot{RootKind::Machine, {}, 0, KEY_ALL_ACCESS, {}};
    Handle classesRoot{RootKind::Classes, {}, 0, KEY_ALL_ACCESS, {}};
};

Registry& R()
{
    // never destroyed: handles may be closed by static destructors of other modules
    static Registry* r = new Registry;
    return *r;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives
// ".".
std::string dirOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// One environment variable, looked up again only when the environment could have changed it.
// getenv walks the whole environment at every registry call otherwise. setenv, putenv and
// unsetenv either give the environment a new array, put a new entry into a slot, or move the
// entries after a removed one, so the remembered entry (or the end of the array, when the
// variable is missing) shows each of them.
class CachedEnv
{
public:
    // Keeps the pointer, so the name must outlive the object; the callers pass string literals.
    explicit CachedEnv(const char* name) : m_name(name), m_length(std::strlen(name)) {}

    // Whether the value may differ from the one of the last call; Value() gives it.
    bool Update()
    {
        char** env = environ;
        // The array pointer is compared first, since the remembered slot numbers mean something
        // only within the array they were taken from.
        if (m_looked && env == m_env && Unchanged(env)) return false;
        Lookup(env);
        return true;
    }
    const std::string& Value() const { return m_value; }

private:
    bool Unchanged(char** env) const
    {
        if (!env) return true;
        // The slot is compared before the text is read, so m_entry is followed only while the
        // environment still points at it. The text comparison then catches a buffer that was
        // changed in place.
        if (m_index >= 0) return env[m_index] == m_entry && std::strcmp(m_entry, m_copy.c_str()) == 0;
        // For a missing variable the end of the array is watched. With 3 entries, a fourth fills
        // slot 3, which was null; removing one entry and adding another changes the last entry.
        return env[m_count] == nullptr && (m_count == 0 || env[m_count - 1] == m_last);
    }
    void Lookup(char** env)
    {
        m_looked = true;
        m_env = env;
        m_index = -1;
        m_count = 0;
        m_entry = m_last = nullptr;
        m_value.clear();
        m_copy.clear();
        if (!env) return;
        // Runs to the end even after a match, because the count and the last entry are needed too.
        // The first match wins.
        for (; env[m_count]; ++m_count) {
            const char* e = env[m_count];
            // The '=' test keeps HOME from matching an entry such as HOMEPAGE=x. Reading
            // e[m_length] stays inside the string because the characters before it have just
            // matched.
            if (m_index < 0 && std::strncmp(e, m_name, m_length) == 0 && e[m_length] == '=') {
                m_index = static_cast<long>(m_count);
                m_entry = env[m_count];
                m_copy = e;
                m_value = e + m_length + 1;
            }
        }
        if (m_count) m_last = env[m_count - 1];
    }

    const char* m_name;
    size_t m_length;
    bool m_looked = false;
    char** m_env = nullptr;
    long m_index = -1;  // the variable's slot, -1 when missing
    size_t m_count = 0;
    const char* m_entry = nullptr;
    const char* m_last = nullptr;
    std::string m_copy;  // the whole entry, against a buffer given to putenv and changed in place
    std::string m_value;
};

// The folder above the program's own folder (the program lives in <prefix>/bin).
const std::string& installPrefix()
{
    static const std::string prefix = [] {
        char buf[4096];
        // readlink adds no terminating null, so the string is built from the returned length. A
        // failure makes the prefix the current folder.
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return std::string(".");
        // The inner call drops the program's name and the outer one its folder: /opt/app/bin/tool
        // gives /opt/app.
        return dirOf(dirOf(std::string(buf, static_cast<size_t>(n))));
    }();
    return prefix;
}

// The folders follow the environment at every call (tests point PRAXIUM_REGISTRY_DIR at folders
// of their own); the paths are only made again when a variable changed. Under the registry lock.
const std::string& userHivePath()
{
    static CachedEnv dir("PRAXIUM_REGISTRY_DIR"), config("XDG_CONFIG_HOME"), home("HOME");
    static std::string path;
    // Uses | and not ||, so that all three are looked up each time. With ||, a change in the first
    // would skip the others, and on the first call their values would still be empty when the path
    // is made.
    const bool changed = dir.Update() | config.Update() | home.Update();
    if (!changed && !path.empty()) return path;
    if (!dir.Value().empty()) return path = dir.Value() + "/user.reg";
    std::string configDir = config.Value();
    // A relative XDG_CONFIG_HOME counts as unset, and the folder becomes .config below the home
    // folder: HOME=/home/u gives /home/u/.config. With HOME empty as well, the password database
    // supplies the home folder.
    if (configDir.empty() || configDir[0] != '/') {
        std::string homeDir = home.Value();
        if (homeDir.empty()) {
            if (const passwd* pw = ::getpwuid(::getuid())) homeDir = pw->pw_dir ? pw->pw_dir : "";
        }
        configDir = homeDir + "/.config";
    }
    return path = configDir + "/VARONEX/user.reg";
}

const std::string& machineHivePath()
{
    // A watcher separate from the one in userHivePath: Update reports a change once, so a shared
    // one would let the first caller hide the change from the second.
    static CachedEnv dir("PRAXIUM_REGISTRY_DIR");
    static std::string path;
    if (!dir.Update() && !path.empty()) return path;
    if (!dir.Value().empty()) return path = dir.Value() + "/machine.reg";
    return path = installPrefix() + "/etc/VARONEX/machine.reg";
}

// Brings the hives a root reads from up to date with their files. Most calls find both change
// counters where they were and make no system call.
void sync(RootKind root)
{
    Registry& r = R();
    bool user = false, machine = false;
    if (root != RootKind::Machine) {
        // The path is set before NeedsRefresh is asked, so that the answer is about the file the
        // environment names now.
        r.user.SetPath(userHivePath());
        user = r.user.NeedsRefresh();
    }
    if (root != RootKind::User) {
        r.machine.SetPath(machineHivePath());
        machine = r.machine.NeedsRefresh();
    }
    if (!user && !machine) return;
    // One CatchUp serves both hives. It has to come after the NeedsRefresh calls and before
    // Refresh(true), which is told that this was done.
    reg::HiveFile::CatchUp();
    if (user) r.user.Refresh(true);
    if (machine) r.machine.Refresh(true);
}

bool machineWritable() { return R().machine.Writable(); }

// Classes map to the user's hive, so new class keys and values are written there even when the
// machine holds the class.
reg::HiveFile& hiveFor(RootKind root) { return root == RootKind::Machine ? R().machine : R().user; }

// Accepts names that fit on one line of the hive file and are well-formed UTF-16. An empty name
// passes, as it stands for a key's default value.
bool validName(std::u16string_view name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        // a line break would end the line of the hive file that holds the name
        if (c == u'\r' || c == u'\n' || c == 0) return false;
        // A high surrogate must be followed by a low one, and the pair is skipped together: D83D
        // DE00 passes, while D83D alone or DE00 first is refused.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Appends the parts to out. Empty parts are dropped, so "\A\\B\" gives A and B, and a null or
// empty subKey gives no parts and means the key itself. On an error out may hold the parts before
// the bad one.
LONG splitPath(LPCTSTR subKey, Path& out)
{
    if (!subKey) return ERROR_SUCCESS;
    const char16_t* start = subKey;
    for (const char16_t* p = subKey;; ++p) {
        if (*p != u'\\' && *p != 0) continue;
        std::u16string_view part(start, static_cast<size_t>(p - start));
        if (!part.empty()) {
            // The limit counts UTF-16 units, so a character outside the basic plane takes two of
            // the 255.
            if (part.size() > 255 || !validName(part)) return ERROR_INVALID_PARAMETER;
            if (out.empty()) out.reserve(8);
            out.emplace_back(part);
        }
        if (*p == 0) break;
        start = p + 1;
    }
    return ERROR_SUCCESS;
}

Path joined(const Path& a, const Path& b)
{
    Path p = a;
    p.insert(p.end(), b.begin(), b.end());
    return p;
}

// Returns null as soon as a part is missing, accepts a null start, and gives back k itself for an
// empty path.
reg::Key* walk(reg::Key* k, const Path& parts)
{
    for (const auto& p : parts) {
        if (!k) return nullptr;
        k = k->FindSubkey(p);
    }
    return k;
}

// Sets created when at least one key on the way was new and otherwise leaves it as it was, so a
// caller can hand in its own changed flag.
reg::Key* createPath(reg::Key* k, const Path& parts, bool& created)
{
    for (const auto& p : parts) {
        bool c = false;
        k = k->AddSubkey(p, &c);
        created = created || c;
    }
    return k;
}

// A class key the user gets in place of one the machine holds is spelled as the machine's.
Path classPathForUser(const Path& path)
{
    Path out = kClasses;
    reg::Key* m = walk(&R().machine.Root(), kClasses);
    for (const auto& part : path) {
        // Once the machine lacks a part, the rest keeps the caller's spelling. For .TXT\Shell with
        // just .txt on the machine, the result is Software\Classes\.txt\Shell.
        m = m ? m->FindSubkey(part) : nullptr;
        out.push_back(m ? m->name : part);
    }
    return out;
}

// Walks from the hive roots through the trees as they are in memory; sync or a refresh must have
// come first.
View viewOf(RootKind root, const Path& path)
{
    Registry& r = R();
    View v;
    switch (root) {
    case RootKind::User: v.user = walk(&r.user.Root(), path); break;
    case RootKind::Machine: v.machine = walk(&r.machine.Root(), path); break;
    case RootKind::Classes:
        v.user = walk(&r.user.Root(), joined(kClasses, path));
        v.machine = walk(&r.machine.Root(), joined(kClasses, path));
        break;
    }
    return v;
}

bool exists(RootKind root, const Path& path, const View& v)
{
    // The classes root itself exists even when neither hive has a Software\Classes key yet; its
    // view is then empty in both layers.
    if (root == RootKind::Classes) return path.empty() || v.user || v.machine;
    return v.user || v.machine;
}

uint64_t idOf(RootKind root, const View& v)
{
    if (root == RootKind::User) return v.user ? v.user->id : 0;
    if (root == RootKind::Machine) return v.machine ? v.machine->id : 0;
    // A class key may be in two hives with two ids, so there is no single id to compare; resolve
    // goes by the path alone for these.
    return 0;
}

// Must run before anything changes the trees after v was found, as the versions stored here vouch
// for the pointers. Both versions are kept, so a change in either hive drops the keys.
void remember(const Handle& h, const View& v)
{
    h.found.view = v;
    h.found.userVersion = R().user.TreeVersion();
    h.found.machineVersion = R().machine.TreeVersion();
}

// Returns the keys of a handle, from its memory when neither tree moved, else by a new walk.
// ERROR_KEY_DELETED means that the path is gone or now leads to a key with another id.
LONG resolve(const Handle& h, View& v)
{
    if (h.found.userVersion == R().user.TreeVersion() && h.found.machineVersion == R().machine.TreeVersion()) {
        v = h.found.view;
        return ERROR_SUCCESS;
    }
    v = viewOf(h.root, h.path);
    if (!exists(h.root, h.path, v)) return ERROR_KEY_DELETED;
    if (h.root != RootKind::Classes && idOf(h.root, v) != h.id) return ERROR_KEY_DELETED;
    remember(h, v);
    return ERROR_SUCCESS;
}

// The keys below the ones of a view.
View viewBelow(const View& base, const Path& parts)
{
    View v;
    if (base.user) v.user = walk(base.user, parts);
    if (base.machine) v.machine = walk(base.machine, parts);
    return v;
}

// Turns the generic bits into the specific rights they stand for and drops the 32/64-bit view
// flags, so later tests need to look at specific rights only. Generic read together with
// KEY_SET_VALUE becomes KEY_READ | KEY_SET_VALUE.
REGSAM mapAccess(REGSAM access)
{
    REGSAM out = access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY | 0xF0000000u | 0x02000000u);
    if (access & 0x80000000u) out |= KEY_READ;        // generic read
    if (access & 0x40000000u) out |= KEY_WRITE;       // generic write
    if (access & 0x20000000u) out |= KEY_EXECUTE;     // generic execute
    if (access & 0x10000000u) out |= KEY_ALL_ACCESS;  // generic all
    if (access & 0x02000000u) out |= KEY_ALL_ACCESS;  // maximum allowed
    return out;
}

// The handle's state, without a copy; valid until the handle is closed. The caller holds the
// registry lock.
const Handle* findHandle(HKEY key)
{
    Registry& r = R();
    uintptr_t v = reinterpret_cast<uintptr_t>(key);
    switch (v) {
    case kClassesRoot: return &r.classesRoot;
    // The root's id is taken from the hive at each lookup, because the root key can be replaced
    // when a file is read and resolve compares the two.
    case kCurrentUser: r.userRoot.id = r.user.Root().id; return &r.userRoot;
    case kLocalMachine: r.machineRoot.id = r.machine.Root().id; return &r.machineRoot;
    default: break;
    }
    auto it = r.handles.find(v);
    return it == r.handles.end() ? nullptr : &it->second;
}

// Gives a copy for callers that need their own handle state; the copy starts without found keys,
// so its first resolve walks the path.
LONG getHandle(HKEY key, Handle& out)
{
    const Handle* h = findHandle(key);
    if (!h) return ERROR_INVALID_HANDLE;
    out = *h;
    return ERROR_SUCCESS;
}

// The handle with the access it needs, its root's hive re-read when another process changed it,
// and the key's current view. The caller holds the registry lock.
LONG openView(HKEY key, REGSAM need, const Handle*& h, View& v)
{
    h = findHandle(key);
    if (!h) return ERROR_INVALID_HANDLE;
    // Callers ask for one right at a time; with several bits in need, a single match would pass. A
    // refused call returns before any look at the files.
    if (!(h->access & need)) return ERROR_ACCESS_DENIED;
    sync(h->root);
    return resolve(*h, v);
}

HKEY newHandle(Handle h, const View* found = nullptr)
{
    Registry& r = R();
    uintptr_t v = r.next;
    r.next += 4;
    auto it = r.handles.emplace(v, std::move(h)).first;
    // Done after the handle is in the map, since moving a Handle does not bring its found keys
    // along.
    if (found) remember(it->second, *found);
    return reinterpret_cast<HKEY>(v);
}

// Runs one change under the hive's writers' lock on the newest state of its file and writes the
// result back. A failed write re-reads the file, so memory never holds what the disk does not.
template <class F>
LONG mutate(reg::HiveFile& hive, F&& change)
{
    DWORD e = hive.Lock();
    if (e != ERROR_SUCCESS) return static_cast<LONG>(e);
    // Another process may have written between the caller's sync and the lock. This can replace
    // the tree, so change has to find its keys again and repeat the checks that depend on them.
    hive.Refresh();
    bool changed = false;
    LONG r = change(changed);
    hive.Touch();  // even a refused change may have made keys on its way
    if (r == ERROR_SUCCESS && changed) {
        DWORD s = hive.Save();
        if (s != ERROR_SUCCESS) {
            // Without this the file could look unchanged to Refresh, and the change that was not
            // saved would stay in memory.
            hive.Invalidate();
            hive.Refresh();
            r = static_cast<LONG>(s);
        }
    }
    hive.Unlock();
    return r;
}

// Subkeys of all layers by folded name; the first layer's spelling wins.
std::map<std::u16string, const reg::Key*> mergedSubkeys(const View& v)
{
    // emplace leaves an existing entry alone, so a subkey in both hives appears once, with the
    // user's key. The pointers are valid while the trees stay unchanged.
    std::map<std::u16string, const reg::Key*> out;
    for (const reg::Key* k : v.Layers())
        for (const auto& [folded, sub] : k->subkeys) out.emplace(folded, sub.get());
    return out;
}

// The user's values come first in their stored order, then those of the machine that no user value
// of the same name hides. RegEnumValue's index counts along this list.
std::vector<const reg::Value*> mergedValues(const View& v)
{
    std::vector<const reg::Value*> out;
    if (v.user)
        for (const auto& val : v.user->values) out.push_back(&val);
    if (v.machine)
        for (const auto& val : v.machine->values)
            if (!v.user || !v.user->FindValue(val.name)) out.push_back(&val);
    return out;
}

const reg::Value* findValue(const View& v, std::u16string_view name)
{
    for (const reg::Key* k : v.Layers())
        if (const reg::Value* val = k->FindValue(name)) return val;
    return nullptr;
}

// A null name and an empty one both mean the default value.
std::u16string_view nameOf(LPCTSTR name) { return name ? std::u16string_view(name) : std::u16string_view(); }

// KeyOnly refuses a key that has subkeys, Tree removes the key with all below it, and Contents
// empties the key but leaves it in place.
enum class DeleteMode { KeyOnly, Tree, Contents };

// Deletes in one hive; fullPath is from the hive's root.
LONG deleteIn(reg::HiveFile& hive, const Path& fullPath, DeleteMode mode)
{
    return mutate(hive, [&](bool& changed) -> LONG {
        reg::Key* k = walk(&hive.Root(), fullPath);
        // Reached when another process removed the key after the caller had seen it.
        if (!k) return ERROR_FILE_NOT_FOUND;
        if (mode == DeleteMode::Contents) {
            changed = !k->values.empty() || !k->subkeys.empty();
            k->values.clear();
            k->subkeys.clear();
            k->lastWrite = reg::Now();
            return ERROR_SUCCESS;
        }
        if (mode == DeleteMode::KeyOnly && !k->subkeys.empty()) return ERROR_ACCESS_DENIED;
        // Needs a path of at least one part; deleteKey turns away the empty path for these modes.
        // The parent exists because its child was just found.
        Path parentPath(fullPath.begin(), fullPath.end() - 1);
        walk(&hive.Root(), parentPath)->RemoveSubkey(fullPath.back());
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Checks everything against the merged view first, then deletes in each hive that holds the key.
// The checks on the tree are made again in deleteIn, on the newest state of the file.
LONG deleteKey(HKEY key, LPCTSTR subKey, DeleteMode mode)
{
    Path parts;
    if (LONG e = splitPath(subKey, parts)) return e;
    Registry& r = R();
    std::lock_guard<std::mutex> g(r.m);
    Handle h;
    if (LONG e = getHandle(key, h)) return e;
    sync(h.root);
    View base;
    if (LONG e = resolve(h, base)) return e;
    Path path = joined(h.path, parts);
    // Without a subkey the handle's own key stays and is emptied, so this case needs KEY_SET_VALUE
    // on the handle and is allowed on a root.
    if (mode == DeleteMode::Tree && parts.empty()) mode = DeleteMode::Contents;
    if (mode == DeleteMode::Contents && !(h.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (mode != DeleteMode::Contents && path.empty()) return ERROR_ACCESS_DENIED;  // a root stays

    View v = viewOf(h.root, path);
    if (!exists(h.root, path, v)) return ERROR_FILE_NOT_FOUND;
    // Looks at both layers, so a class key that is bare in the user's hive but has subkeys in the
    // machine's is refused before either is touched.
    if (mode == DeleteMode::KeyOnly && !mergedSubkeys(v).empty()) return ERROR_ACCESS_DENIED;
    if (v.machine && !machineWritable()) return ERROR_ACCESS_DENIED;

    if (h.root != RootKind::Classes) return deleteIn(hiveFor(h.root), path, mode);
    // a class key goes from both hives that hold it
    LONG result = ERROR_SUCCESS;
    // From here v just tells which hives hold the key; deleteIn walks to it anew. The machine's
    // key is left alone when the user's could not be deleted.
    if (v.user) result = deleteIn(r.user, joined(kClasses, path), mode);
    if (result == ERROR_SUCCESS && v.machine) result = deleteIn(r.machine, joined(kClasses, path), mode);
    return result;
}

void copyName(const std::u16string& name, LPTSTR out)
{
    std::memcpy(out, name.data(), name.size() * sizeof(char16_t));
    out[name.size()] = 0;
}

// With data null it reports the size alone. A short buffer is left untouched: for 12 bytes of data
// and *size 8, *size becomes 12 and the result is ERROR_MORE_DATA. A caller that passes data must
// pass size too.
LONG copyData(const reg::Value& val, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (type) *type = val.type;
    DWORD n = static_cast<DWORD>(val.data.size());
    if (data) {
        if (*size < n) {
            *size = n;
            return ERROR_MORE_DATA;
        }
        if (n) std::memcpy(data, val.data.data(), n);
    }
    if (size) *size = n;
    return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyEx(HKEY key, LPCTSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Path parts;
    if (LONG e = splitPath(subKey, parts)) return e;
    Registry& r = R();
    std::lock_guard<std::mutex> g(r.m);
    // Uses the stored handle and not a copy, so that the keys resolve finds are remembered for the
    // next call on it.
    const Handle* base = findHandle(key);
    if (!base) return ERROR_INVALID_HANDLE;
    sync(base->root);
    View v;
    if (LONG e = resolve(*base, v)) return e;
    Handle h;
    h.root = base->root;
    // Walks on from the base key instead of from the root. It must come before the loop below,
    // which moves the strings out of parts.
    v = viewBelow(v, parts);
    h.path.reserve(base->path.size() + parts.size());
    h.path = base->path;
    for (auto& part : parts) h.path.push_back(std::move(part));
    if (!exists(h.root, h.path, v)) return ERROR_FILE_NOT_FOUND;
    access = mapAccess(access);
    if (h.root == RootKind::Machine && (access & kWriteRights) && !machineWritable()) return ERROR_ACCESS_DENIED;
    h.id = idOf(h.root, v);
    h.access = access;
    *result = newHandle(std::move(h), &v);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyEx(HKEY key, LPCTSTR subKey, DWORD reserved, LPTSTR keyClass, DWORD options, REGSAM access,
                       LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (options & REG_OPTION_VOLATILE) return ERROR_NOT_SUPPORTED;
    Path parts;
    if (LONG e = splitPath(subKey, parts)) return e;
    Registry& r = R();
    std::lock_guard<std::mutex> g(r.m);
    // A copy, since the lambda below resolves the base a second time under the hive's lock while h
    // goes on with a path of its own.
    Handle base;
    if (LONG e = getHandle(key, base)) return e;
    sync(base.root);
    View v;
    if (LONG e = resolve(base, v)) return e;
    access = mapAccess(access);

    Handle h = base;
    // Classes lie two levels down in their hive, so the limit of 512 below leaves a class path 510
    // parts.
    h.path = joined(base.path, parts);
    h.access = access;
    // a deeper key could be written but not read back from the file
    if (h.path.size() + (h.root == RootKind::Classes ? kClasses.size() : 0) > reg::kMaxKeyDepth)
        return ERROR_INVALID_PARAMETER;
    bool machineTarget = base.root == RootKind::Machine;
    if (machineTarget && (access & kWriteRights) && !machineWritable()) return ERROR_ACCESS_DENIED;

    v = viewOf(h.root, h.path);
    DWORD disp = REG_OPENED_EXISTING_KEY;
    if (!exists(h.root, h.path, v)) {
        // The right to create is asked for only when the key is missing; opening an existing one
        // does without it.
        if (!(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        // The check above covers the rights asked for; this one covers a read-only request that
        // would still have to create the key.
        if (machineTarget && !machineWritable()) return ERROR_ACCESS_DENIED;
        LONG e = mutate(hiveFor(h.root), [&](bool& changed) -> LONG {
            View b;
            // The base may have been deleted by another process before the lock was taken; the new
            // key must not bring it back.
            if (LONG e = resolve(base, b)) return e;
            View now = viewOf(h.root, h.path);
            if (exists(h.root, h.path, now)) return ERROR_SUCCESS;  // another process was first
            Path full = h.root == RootKind::Classes ? classPathForUser(h.path) : h.path;
            createPath(&hiveFor(h.root).Root(), full, changed);
            disp = REG_CREATED_NEW_KEY;
            return ERROR_SUCCESS;
        });
        if (e != ERROR_SUCCESS) return e;
        // The change and the refresh before it may have replaced or added keys, so the earlier
        // view is of no use for the id.
        v = viewOf(h.root, h.path);
    }
    h.id = idOf(h.root, v);
    *result = newHandle(std::move(h));
    if (disposition) *disposition = disp;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueEx(HKEY key, LPCTSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (data && !size) return ERROR_INVALID_PARAMETER;
    Registry& r = R();
    std::lock_guard<std::mutex> g(r.m);
    const Handle* h = nullptr;
    View v;
    if (LONG e = openView(key, KEY_QUERY_VALUE, h, v)) return e;
    const reg::Value* val = findValue(v, nameOf(name));
    if (!val) return ERROR_FILE_NOT_FOUND;
    return copyData(*val, type, data, size);
}

LSTATUS RegSetValueEx(HKEY key, LPCTSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    if (!data && size) return ERROR_INVALID_PARAMETER;
    std::u16string_view valueName = nameOf(name);
    // Lengths count UTF-16 units. The characters are checked here because the name goes into the
    // text of the hive file.
    if (valueName.size() > 16383 || !validName(valueName)) return ERROR_INVALID_PARAMETER;
    Registry& r = R();
    std::lock_guard<std::mutex> g(r.m);
    Handle h;
    if (LONG e = getHandle(key, h)) return e;
    if (!(h.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (h.root == RootKind::Machine && !machineWritable()) return ERROR_ACCESS_DENIED;
    sync(h.root);
    // Copied before the change so that it can be compared with the stored data and then moved in;
    // null data with size 0 gives an empty value.
    std::vector<BYTE> bytes(data, data + size);
    return mutate(hiveFor(h.root), [&](bool& changed) -> LONG {
        View v;
        if (LONG e = resolve(h, v)) return e;
        reg::Key* k = h.root == RootKind::Machine ? v.machine : v.user;
        // A class value goes to the user's hive, and the key is made there if just the machine has
        // it. The machine's value stays and is hidden by the new one.
        if (h.root == RootKind::Classes) k = createPath(&r.user.Root(), classPathForUser(h.path), changed);
        const reg::Value* old = k->FindValue(valueName);
        // an unchanged value leaves the file alone
        if (old && old->type == type && old->data == bytes) return ERROR_SUCCESS;
        k->SetValue(valueName, type, std::move(bytes));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValue(HKEY key, LPCTSTR name)
{
    std::u16string_view valueName = nameOf(name);
    Registry& r = R();
    std::lock_guard<std::mutex> g(r.m);
    const Handle* h = nullptr;
    View v;
    if (LONG e = openView(key, KEY_SET_VALUE, h, v)) return e;
    bool inUser = v.user && v.user->FindValue(valueName);
    bool inMachine = v.machine && v.machine->FindValue(valueName);
    if (!inUser && !inMachine) return ERROR_FILE_NOT_FOUND;
    // Refused before either hive changes; otherwise a value held by both would lose the user's
    // copy and then fail on the machine's.
    if (inMachine && !machineWritable()) return ERROR_ACCESS_DENIED;
    auto remove = [&](reg::HiveFile& hive, bool machine) {
        return mutate(hive, [&](bool& changed) -> LONG {
            View now;
            // mutate may have re-read the tree, so the keys in v can be gone. The value is looked
            // for again too, as another process may have removed it.
            if (LONG e = resolve(*h, now)) return e;
            reg::Key* k = machine ? now.machine : now.user;
            if (!k || !k->RemoveValue(valueName)) return ERROR_FILE_NOT_FOUND;
            changed = true;
            return ERROR_SUCCESS;
        });
    };
    LONG result = ERROR_SUCCESS;
    if (inUser) result = remove(r.user, false);
    // When both hives hold the value both copies go, or the machine's would show through once the
    // user's was removed.
    if (result == ERROR_SUCCESS && inMachine) result = remove(r.machine, true);
    return result;
}

LSTATUS RegDeleteKey(HKEY key, LPCTSTR subKey) { return deleteKey(key, subKey, DeleteMode::KeyOnly); }

LSTATUS RegDeleteTree(HKEY key, LPCTSTR subKey) { return deleteKey(key, subKey, DeleteMode::Tree); }

LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPTSTR name, LPDWORD nameLength, LPDWORD reserved, LPTSTR keyClass,
                     LPDWORD classLength, FILETIME* lastWriteTime)
{
    if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
    Registry& r = R();
    std::lock_guard<std::mutex> g(r.m);
    const Handle* h = nullptr;
    View v;
    if (LONG e = openView(key, KEY_ENUMERATE_SUB_KEYS, h, v)) return e;
    // Built anew at each call, in order of the folded names. An index therefore shifts when keys
    // come or go: after deleting the key at index 0, the next one is at index 0.
    auto subkeys = mergedSubkeys(v);
    if (index >= subkeys.size()) return ERROR_NO_MORE_ITEMS;
    auto it = std::next(subkeys.begin(), index);
    const reg::Key* k = it->second;
    // On input *nameLength counts the terminating null, on output it does not: a name of 7 units
    // needs 8 and reports 7.
    if (k->name.size() + 1 > *nameLength) return ERROR_MORE_DATA;
    copyName(k->name, name);
    *nameLength = static_cast<DWORD>(k->name.size());
    // Hives store no class for a key, so the class is reported as empty.
    if (keyClass && classLength && *classLength > 0) keyClass[0] = 0;
    if (classLength) *classLength = 0;
    if (lastWriteTime) *lastWriteTime = k->lastWrite;
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValue(HKEY key, DWORD index, LPTSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                     LPBYTE data, LPDWORD size)
{
    if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    Registry& r = R();
    std::lock_guard<std::mutex> g(r.m);
    const Handle* h = nullptr;
    View v;
    if (LONG e = openView(key, KEY_QUERY_VALUE, h, v)) return e;
    auto values = mergedValues(v);
    if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
    const reg::Value& val = *values[index];
    if (val.name.size() + 1 > *nameLength) return ERROR_MORE_DATA;
    copyName(val.name, name);
    *nameLength = static_cast<DWORD>(val.name.size());
    // The name has been written by now, so ERROR_MORE_DATA from here concerns the data, and *size
    // then holds the bytes needed.
    return copyData(val, type, data, size);
}

LSTATUS RegQueryInfoKey(HKEY key, LPTSTR keyClass, LPDWORD classLength, LPDWORD reserved, LPDWORD subKeys,
                        LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                        LPDWORD maxValueNameLength, LPDWORD maxValueSize, LPDWORD securityDescriptorSize,
                        FILETIME* lastWriteTime)
{
    Registry& r = R();
    std::lock_guard<std::mutex> g(r.m);
    const Handle* h = nullptr;
    View v;
    if (LONG e = openView(key, KEY_QUERY_VALUE, h, v)) return e;
    // The counts and maxima come from the same merged lists that the two enumeration calls use, so
    // they agree with them while the trees stay unchanged.
    auto subs = mergedSubkeys(v);
    auto vals = mergedValues(v);
    DWORD maxSub = 0, maxName = 0, maxData = 0;
    // Name lengths leave out the terminating null, so a buffer for RegEnumKeyEx needs one unit
    // more than the maximum.
    for (const auto& [folded, k] : subs) maxSub = std::max(maxSub, static_cast<DWORD>(k->name.size()));
    for (const reg::Value* val : vals) {
        maxName = std::max(maxName, static_cast<DWORD>(val->name.size()));
        maxData = std::max(maxData, static_cast<DWORD>(val->data.size()));
    }
    if (keyClass && classLength && *classLength > 0) keyClass[0] = 0;
    if (classLength) *classLength = 0;
    if (subKeys) *subKeys = static_cast<DWORD>(subs.size());
    if (maxSubKeyLength) *maxSubKeyLength = maxSub;
    if (maxClassLength) *maxClassLength = 0;
    if (values) *values = static_cast<DWORD>(vals.size());
    if (maxValueNameLength) *maxValueNameLength = maxName;
    if (maxValueSize) *maxValueSize = maxData;
    if (securityDescriptorSize) *securityDescriptorSize = 0;
    if (lastWriteTime) {
        // Takes the later time of the two layers, comparing the high halves first. It stays zero
        // for a classes root that neither hive holds.
        FILETIME latest{};
        auto later = [](const FILETIME& a, const FILETIME& b) {
            return a.dwHighDateTime != b.dwHighDateTime ? a.dwHighDateTime > b.dwHighDateTime
                                                        : a.dwLowDateTime > b.dwLowDateTime;
        };
        for (const reg::Key* k : v.Layers())
            if (later(k->lastWrite, latest)) latest = k->lastWrite;
        *lastWriteTime = latest;
    }
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(key);
    // The predefined roots are not in the handle map and stay usable after a close.
    if (v >= kClassesRoot && v <= kLastPredefined) return ERROR_SUCCESS;
    Registry& r = R();
    std::lock_guard<std::mutex> g(r.m);
    // erase returns the number of entries removed, so closing a handle twice gives
    // ERROR_INVALID_HANDLE the second time.
    return r.handles.erase(v) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegFlushKey(HKEY key)
{
    Registry& r = R();
    std::lock_guard<std::mutex> g(r.m);
    Handle h;
    // Just checks the handle: mutate saves a change before its call returns, so nothing waits to
    // be written.
    return getHandle(key, h);
}

namespace registry_testing {
void SetMachineReadOnly(bool readOnly)
{
    std::lock_guard<std::mutex> g(R().m);
    R().machine.ForceReadOnly(readOnly);
}

void SetLookAtEveryCall(bool always)
{
    std::lock_guard<std::mutex> g(R().m);
    // The reg:: is needed; without it the function would call itself and lock the mutex a second
    // time.
    reg::SetLookAtEveryCall(always);
}
}  // namespace registry_testing

}  // namespace win32
