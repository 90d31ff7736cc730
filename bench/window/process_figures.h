#pragma once
// What /proc tells about another process: its resident and proportional set
// sizes and the CPU time it has run.
#include <sys/types.h>

#include <filesystem>
#include <fstream>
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

} // namespace tq580::bench
