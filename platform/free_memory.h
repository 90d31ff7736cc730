#pragma once
// Gives memory back while the program waits unseen (hidden to the tray):
// the heap's free pages to the system, and the pages of the files it only
// reads (libraries, fonts) out of its resident set, as Windows trims the
// working set of a minimised program.
#include <cstddef>

namespace tq580::platform {

// Returns the free memory of every heap arena to the system (malloc_trim on
// glibc; nothing elsewhere). Freed blocks stay in the allocator's free lists
// otherwise; with glibc only the top of the heap is returned by itself.
// Cheap enough to call after a large drop, not in a hot path: it walks every
// arena.
void ReleaseFreeMemory();

struct TrimmedPages {
    std::size_t mappings = 0; // mappings let go of
    std::size_t bytes = 0;    // resident in them before
};

// Unmaps the resident pages of the files this process maps privately and
// only reads (code and read-only data of libraries, fonts, caches). They
// stay in the system's page cache: the next touch maps them back without
// reading the disk (a minor fault each, ~0.5 us). A mapping holding pages of
// the process's own (a written copy: relocated data, made read-only after)
// is left whole, and so are writable, shared, anonymous and device ones:
// nothing written is lost. Linux only; nothing elsewhere. Reads
// /proc/self/smaps: a few milliseconds, not for a hot path.
TrimmedPages TrimFilePages();

} // namespace tq580::platform
