// Memory goes back to the system while the program waits unseen: free heap
// blocks below one still in use (the allocator gives back only the top of its
// heap by itself), and the pages of files the process only reads, while
// every page it wrote keeps its bytes.
#include "platform/free_memory.h"

#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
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

constexpr std::size_t kMapped = 4 * 1024 * 1024;

// The resident kB of the mapping starting at `start` (/proc/self/smaps); -1 when none starts there.
long ResidentKbOf(const void* start) {
    char header[32];
    std::snprintf(header, sizeof header, "%lx-", reinterpret_cast<unsigned long>(start));
    FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (smaps == nullptr) return -1;
    char line[4096];
    long kb = -1;
    bool inMapping = false;
    while (std::fgets(line, sizeof line, smaps) != nullptr) {
        if (std::strncmp(line, header, std::strlen(header)) == 0) inMapping = true;
        if (inMapping && std::strncmp(line, "Rss:", 4) == 0) {
            kb = std::strtol(line + 4, nullptr, 10);
            break;
        }
    }
    std::fclose(smaps);
    return kb;
}

// A file of kMapped bytes, each page filled with its number.
std::string PagedBytes() {
    std::string bytes(kMapped, '\0');
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (std::size_t at = 0; at < bytes.size(); ++at)
        bytes[at] = static_cast<char>('A' + (at / page) % 26);
    return bytes;
}

class MappedFile {
  public:
    MappedFile(const std::filesystem::path& file, int protection, int flags) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return;
        void* at = ::mmap(nullptr, kMapped, protection, flags, fd, 0);
        ::close(fd);
        if (at != MAP_FAILED) at_ = static_cast<char*>(at);
    }
    explicit MappedFile(int protection) {
        void* at = ::mmap(nullptr, kMapped, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at != MAP_FAILED) at_ = static_cast<char*>(at);
    }
    ~MappedFile() {
        if (at_ != nullptr) ::munmap(at_, kMapped);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    char* data() const { return at_; }
    // Reads every page in.
    void touch() const {
        const volatile char* bytes = at_;
        for (std::size_t at = 0; at < kMapped; at += 512)
            static_cast<void>(bytes[at]);
    }

  private:
    char* at_ = nullptr;
};

TEST(FreeMemoryTest, ThePagesOfAFileOnlyReadLeaveTheResidentSetAndReadTheSameAfter) {
    test::TempFolder folder;
    const std::string bytes = PagedBytes();
    const auto file = folder.write("read.bin", bytes);
    const MappedFile mapped(file, PROT_READ, MAP_PRIVATE);
    ASSERT_NE(mapped.data(), nullptr);
    mapped.touch();
    ASSERT_GE(ResidentKbOf(mapped.data()), static_cast<long>(kMapped / 1024 / 2));

    const TrimmedPages trimmed = TrimFilePages();
    EXPECT_EQ(ResidentKbOf(mapped.data()), 0);
    EXPECT_GE(trimmed.mappings, 1u);
    EXPECT_GE(trimmed.bytes, kMapped / 2);
    EXPECT_EQ(std::memcmp(mapped.data(), bytes.data(), kMapped), 0);
}

// Pages the process wrote exist nowhere else: the trim leaves every mapping
// holding one, whatever its protection now.
struct WrittenCase {
    const char* name;
    bool file;         // a mapping of a file (else anonymous memory)
    int flags;         // MAP_PRIVATE or MAP_SHARED
    bool readOnlyThen; // made read-only after the write (relocated data)
    std::size_t pages; // written, from the first (at most all)
};

class WrittenPagesTest : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenPagesTest, KeepTheirBytes) {
    const WrittenCase& c = GetParam();
    test::TempFolder folder;
    const std::string bytes = PagedBytes();
    const auto file = folder.write("written.bin", bytes);
    const MappedFile mapped =
        c.file ? MappedFile(file, PROT_READ | PROT_WRITE, c.flags) : MappedFile(PROT_READ | PROT_WRITE);
    ASSERT_NE(mapped.data(), nullptr);
    mapped.touch();
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::string expected = c.file ? bytes : std::string(kMapped, '\0');
    const std::size_t written = std::min(c.pages * page, kMapped);
    std::memset(expected.data(), '#', written);
    std::memset(mapped.data(), '#', written);
    if (c.readOnlyThen) {
        ASSERT_EQ(::mprotect(mapped.data(), kMapped, PROT_READ), 0);
    }

    TrimFilePages();
    EXPECT_EQ(std::memcmp(mapped.data(), expected.data(), kMapped), 0);
}

INSTANTIATE_TEST_SUITE_P(
    FreeMemoryTest, WrittenPagesTest,
    ::testing::Values(WrittenCase{"PrivateFileMadeReadOnly", true, MAP_PRIVATE, true, kMapped / 4096},
                      WrittenCase{"OnePageOfAPrivateFileMadeReadOnly", true, MAP_PRIVATE, true, 1},
                      WrittenCase{"WritablePrivateFile", true, MAP_PRIVATE, false, 1},
                      WrittenCase{"SharedFile", true, MAP_SHARED, false, 1},
                      WrittenCase{"AnonymousMadeReadOnly", false, MAP_PRIVATE, true, 1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace tq580::platform
