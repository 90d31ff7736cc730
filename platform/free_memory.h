#pragma once
// Gives the heap's free pages back to the system, so a program that has just
// dropped what only its window needed (hidden to the tray) holds less
// resident memory while it waits. Freed blocks stay in the allocator's free
// lists otherwise; with glibc only the top of the heap is returned by itself.
namespace tq580::platform {

// Returns the free memory of every heap arena to the system (malloc_trim on
// glibc; nothing elsewhere). Cheap enough to call after a large drop, not in a
// hot path: it walks every arena.
void ReleaseFreeMemory();

} // namespace tq580::platform
