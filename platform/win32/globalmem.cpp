// Movable global memory blocks. Handles are serial numbers, so a freed or foreign handle is
// recognised instead of being followed.
#include "platform/win32/globalmem.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// The block owns its bytes through data, so erasing its map entry frees them.
struct Block
{
    std::unique_ptr<uint8_t[]> data;
    SIZE_T size = 0;
    int locks = 0;
};

// The mutex guards both the map and the next handle value.
struct Blocks
{
    std::mutex m;
    std::unordered_map<uintptr_t, Block> map;
    uintptr_t next = 0x40000000;
};

// Created on first use and never destroyed, so calls made during static destruction still find it.
Blocks& TheBlocks()
{
    static Blocks* b = new Blocks;
    return *b;
}

constexpr SIZE_T kMaxBlock = SIZE_T(1) << 32;  // larger requests fail like an exhausted heap

std::unique_ptr<uint8_t[]> Allocate(SIZE_T bytes, bool zero)
{
    if (bytes > kMaxBlock) return nullptr;
    // A request for 0 bytes still gets one, so null means only failure.
    std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[bytes ? bytes : 1]);
    if (p && zero) std::memset(p.get(), 0, bytes ? bytes : 1);
    return p;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    // Allocated before the lock is taken, so zeroing a large block does not hold up other threads.
    auto data = Allocate(bytes, flags & GMEM_ZEROINIT);
    if (!data) return nullptr;
    Blocks& b = TheBlocks();
    std::lock_guard lock(b.m);
    uintptr_t id = b.next;
    // Handles run 0x40000000, 0x40000008 and so on; a freed one is not handed out again.
    b.next += 8;
    b.map[id] = Block{std::move(data), bytes, 0};
    return reinterpret_cast<HGLOBAL>(id);
}

HGLOBAL GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags)
{
    Blocks& b = TheBlocks();
    std::lock_guard lock(b.m);
    auto it = b.map.find(reinterpret_cast<uintptr_t>(h));
    if (it == b.map.end()) return nullptr;
    auto data = Allocate(bytes, flags & GMEM_ZEROINIT);
    if (!data) return nullptr;
    // Going from 100 bytes to 40 copies 40; growing to 200 copies 100, and the rest is zero only
    // with GMEM_ZEROINIT.
    std::memcpy(data.get(), it->second.data.get(), std::min(bytes, it->second.size));
    it->second.data = std::move(data);
    it->second.size = bytes;
    return h;
}

HGLOBAL GlobalFree(HGLOBAL h)
{
    Blocks& b = TheBlocks();
    std::lock_guard lock(b.m);
    // Pointers from GlobalLock end here, whatever the lock count.
    if (b.map.erase(reinterpret_cast<uintptr_t>(h)) == 0) return h;  // not a block: returned as failure
    return nullptr;
}

void* GlobalLock(HGLOBAL h)
{
    Blocks& b = TheBlocks();
    std::lock_guard lock(b.m);
    auto it = b.map.find(reinterpret_cast<uintptr_t>(h));
    if (it == b.map.end()) return nullptr;
    ++it->second.locks;
    return it->second.data.get();
}

BOOL GlobalUnlock(HGLOBAL h)
{
    Blocks& b = TheBlocks();
    std::lock_guard lock(b.m);
    auto it = b.map.find(reinterpret_cast<uintptr_t>(h));
    if (it == b.map.end() || it->second.locks == 0) return FALSE;
    // TRUE means still locked: after two locks, the first unlock gives TRUE and the second FALSE.
    return --it->second.locks > 0;
}

SIZE_T GlobalSize(HGLOBAL h)
{
    Blocks& b = TheBlocks();
    std::lock_guard lock(b.m);
    auto it = b.map.find(reinterpret_cast<uintptr_t>(h));
    return it == b.map.end() ? 0 : it->second.size;
}
