#include "platform/free_memory.h"

// Any C library header defines __GLIBC__ on glibc.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace tq580::platform {

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

#if defined(__linux__)
namespace {

// One mapping of /proc/self/smaps, with what decides whether its pages may go.
struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool readOnlyPrivateFile = false; // "r-?p", a regular file's path
    std::size_t rssKb = 0;
    std::size_t ownKb = 0; // the process's own copies: Anonymous, Swap
    bool plain = true;     // no I/O, raw frame, locked or shared flag
};

// "7f00-7f80 r-xp 00001000 08:01 1234    /usr/lib/x86_64-linux-gnu/libz.so.1"
bool ParseHeader(const char* line, Mapping& m) {
    unsigned long start = 0;
    unsigned long end = 0;
    char perms[5] = {};
    unsigned long inode = 0;
    int pathAt = 0;
    if (std::sscanf(line, "%lx-%lx %4s %*x %*x:%*x %lu %n", &start, &end, perms, &inode, &pathAt) < 4)
        return false;
    m = Mapping{};
    m.start = start;
    m.end = end;
    std::string_view path(line + pathAt);
    while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
        path.remove_suffix(1);
    // A deleted file or memfd ends in " (deleted)"; devices may not refault.
    const bool regular =
        inode != 0 && path.starts_with('/') && !path.starts_with("/dev/") && !path.ends_with("(deleted)");
    m.readOnlyPrivateFile = regular && perms[0] == 'r' && perms[1] == '-' && perms[3] == 'p';
    return true;
}

std::size_t FieldKb(const char* line) {
    const char* colon = std::strchr(line, ':');
    return colon == nullptr ? 0 : static_cast<std::size_t>(std::strtoull(colon + 1, nullptr, 10));
}

bool PlainFlags(std::string_view flags) {
    for (std::size_t at = 0; at + 1 < flags.size(); at += 3) {
        const std::string_view flag = flags.substr(at, 2);
        if (flag == "io" || flag == "pf" || flag == "lo" || flag == "sh" || flag == "wr" || flag == "dd")
            return false;
    }
    return true;
}

std::vector<Mapping> ReadMappings() {
    std::vector<Mapping> mappings;
    FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (smaps == nullptr) return mappings;
    char line[4096];
    Mapping m;
    bool inMapping = false;
    while (std::fgets(line, sizeof line, smaps) != nullptr) {
        const std::string_view l(line);
        if (l.starts_with("Rss:")) {
            m.rssKb = FieldKb(line);
        } else if (l.starts_with("Anonymous:") || l.starts_with("Swap:")) {
            m.ownKb += FieldKb(line);
        } else if (l.starts_with("VmFlags:")) {
            // The last line of a mapping.
            m.plain = PlainFlags(l.substr(std::strlen("VmFlags:") + 1));
            if (inMapping) mappings.push_back(m);
            inMapping = false;
        } else if (std::strchr(line, '-') != nullptr && std::strchr(line, ':') != nullptr &&
                   l.find(':') > l.find('-') && ParseHeader(line, m)) {
            inMapping = true;
        }
    }
    std::fclose(smaps);
    return mappings;
}

} // namespace

TrimmedPages TrimFilePages() {
    TrimmedPages trimmed;
    for (const Mapping& m : ReadMappings()) {
        if (!m.readOnlyPrivateFile || !m.plain || m.ownKb != 0 || m.rssKb == 0) continue;
        // Unmapped pages of a private file mapping are read from the file
        // again; with no copy of the process's own nothing is lost.
        if (::madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_DONTNEED) != 0) continue;
        ++trimmed.mappings;
        trimmed.bytes += m.rssKb * 1024;
    }
    return trimmed;
}
#else
TrimmedPages TrimFilePages() {
    return {};
}
#endif

} // namespace tq580::platform
