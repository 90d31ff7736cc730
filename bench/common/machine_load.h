#pragma once
// How busy the machine was around a benchmark: its figures mean little
// without it on a shared virtual machine.
#include <cmath>
#include <cstdio>

namespace tq580::bench {

inline double LoadAverage() {
    double load = NAN;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = NAN;
        std::fclose(f);
    }
    return load;
}

// The share of CPU time the hypervisor gave to others ("steal") between
// construction and stolenPercent(): a waiting virtual CPU makes every
// wake-up late, whatever the program does.
class StolenTime {
  public:
    StolenTime() : start_(Read()) {}
    double stolenPercent() const {
        const Times end = Read();
        const double total = end.total - start_.total;
        return total > 0 && start_.valid && end.valid ? 100.0 * (end.steal - start_.steal) / total : NAN;
    }

  private:
    struct Times {
        double total = 0, steal = 0;
        bool valid = false;
    };
    static Times Read() {
        Times t;
        if (FILE* f = std::fopen("/proc/stat", "r")) {
            unsigned long long v[8] = {};
            t.valid = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2],
                                  &v[3], &v[4], &v[5], &v[6], &v[7]) == 8;
            std::fclose(f);
            for (unsigned long long x : v)
                t.total += static_cast<double>(x);
            t.steal = static_cast<double>(v[7]);
        }
        return t;
    }
    Times start_;
};

} // namespace tq580::bench
