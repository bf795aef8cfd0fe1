#pragma once
// The process heap. Freed memory stays with the process for its next allocations, as the
// platform's heap keeps its segments, instead of going back to the system at every large free:
// documents, page snapshots and manifests of megabytes are made and dropped all the time, and
// taking their pages back from the system each time costs more than the work on them.

namespace win32 {

// Keeps up to 64 MB of freed memory at the heap's end and serves blocks up to 32 MB from the heap.
// Called once at the program's start, before threads are made; later calls change nothing.
void RetainFreedHeapMemory();

}  // namespace win32
