#pragma once
// The font files mapped into this process: FreeType maps each face it opens,
// so the set tells which faces a paint or a measurement needed.
#include <fstream>
#include <set>
#include <string>

namespace tq580::test {

inline std::set<std::string> MappedFontFiles() {
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto path = line.find('/');
        if (path == std::string::npos) continue;
        const std::string file = line.substr(path);
        for (const char* ending : {".ttf", ".ttc", ".otf"})
            if (file.ends_with(ending)) files.insert(file);
    }
    return files;
}

} // namespace tq580::test
