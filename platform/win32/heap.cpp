#include "platform/win32/heap.h"

#include <malloc.h>

namespace win32 {

void RetainFreedHeapMemory()
{
    static const bool done = [] {
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        mallopt(M_TOP_PAD, 16 << 20);
        // blocks up to 32 MB come from the heap, so their pages are reused too
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        return true;
    }();
    (void)done;
}

}  // namespace win32
