// Free heap memory goes back to the system: blocks freed below one still in
// use stay resident until the release (the allocator gives back only the top
// of its heap by itself).
#include "platform/free_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace tq580::platform {
namespace {

long ResidentBytes() {
    long total = 0;
    long resident = -1;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &total, &resident) != 2) resident = -1;
        std::fclose(f);
    }
    return resident < 0 ? -1 : resident * ::sysconf(_SC_PAGESIZE);
}

TEST(FreeMemoryTest, FreedHeapBelowALiveBlockLeavesTheResidentSet) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "only glibc's allocator keeps freed pages resident";
#endif
    // 64 MiB in blocks too small to be mapped on their own, every page touched.
    constexpr std::size_t kBlock = 8 * 1024;
    constexpr std::size_t kCount = 8 * 1024;
    std::vector<void*> blocks(kCount);
    for (void*& block : blocks) {
        block = std::malloc(kBlock);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, kBlock);
    }
    // The last block, taken from the top of the heap, stays: the freed ones
    // below it cannot leave by the heap's shrinking.
    void* pin = blocks.back();
    blocks.pop_back();
    for (void* block : blocks)
        std::free(block);
    const long freed = ResidentBytes();
    ASSERT_GT(freed, 0);

    ReleaseFreeMemory();
    const long released = ResidentBytes();
    std::free(pin);
    EXPECT_GT(freed - released, static_cast<long>(kBlock * kCount / 2))
        << "resident before the release " << freed << " bytes, after " << released;
}

} // namespace
} // namespace tq580::platform
