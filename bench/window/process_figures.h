#pragma once
// What /proc tells about another process: its resident and proportional set
// sizes, what holds them mapping by mapping, and the CPU time it has run.
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace tq580::bench {

// A "Name:   N kB" field of a /proc file in MiB; -1 when it is not there.
inline double ProcFieldMiB(const std::filesystem::path& file, std::string_view field) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0 && line.size() > field.size() && line[field.size()] == ':')
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return -1;
}

// A memory field of /proc/PID/status ("VmRSS", "RssAnon", "RssFile", "RssShmem").
inline double StatusMiB(pid_t pid, std::string_view field) {
    return ProcFieldMiB("/proc/" + std::to_string(pid) + "/status", field);
}

inline double ResidentMiB(pid_t pid) {
    return StatusMiB(pid, "VmRSS");
}

// The resident pages with each shared one divided among its sharers.
inline double ProportionalMiB(pid_t pid) {
    return ProcFieldMiB("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss");
}

// CPU time the process has run so far, all its threads, in milliseconds
// (the scheduler's nanosecond account, not the 10 ms ticks of /proc/PID/stat).
inline double CpuMs(pid_t pid) {
    double ns = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        double onCpu = 0;
        if (in >> onCpu) ns += onCpu;
    }
    return ns / 1e6;
}

// Resident kB of a process's mappings grouped by what they map: a file by
// its name ("libQt6Gui.so.6.4.2", "wqy-zenhei.ttc"), shared memory
// ("shared memory": the window's pixels shared with the X server), "[heap]",
// "[stack]", thread stacks and other private memory ("anonymous").
struct MappingShare {
    double rssKb = 0;
    double ownKb = 0; // of the process's own (Anonymous): written copies
};

inline std::map<std::string, MappingShare> ResidentByMapping(pid_t pid) {
    std::map<std::string, MappingShare> shares;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    std::string key;
    while (std::getline(in, line)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char perms[5] = {};
        unsigned long inode = 0;
        int pathAt = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %*x %*x:%*x %lu %n", &start, &end, perms, &inode,
                        &pathAt) >= 4 &&
            pathAt > 0) {
            const std::string path = line.substr(static_cast<std::size_t>(pathAt));
            if (path.empty())
                key = "anonymous";
            else if (perms[3] == 's' || path.starts_with("/SYSV") || path.starts_with("/dev/shm") ||
                     path.starts_with("/memfd:"))
                key = "shared memory";
            else if (path.starts_with("/"))
                key = std::filesystem::path(path).filename().string();
            else
                key = path; // [heap], [stack], [vdso]
        } else if (line.starts_with("Rss:")) {
            shares[key].rssKb += std::stod(line.substr(4));
        } else if (line.starts_with("Anonymous:")) {
            shares[key].ownKb += std::stod(line.substr(10));
        }
    }
    return shares;
}

} // namespace tq580::bench
