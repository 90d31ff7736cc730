#pragma once
// A program folder of a test's own, like the build's (standard library only:
// the whole-program tests link nothing of the program).
#include <filesystem>

namespace tq580::test {

// Fills `folder` as the build fills its program folder on a first start:
// config.ini, constMacro.dat and the skins of `programDir`, with the shipped
// default macros as the user's (Macro_EN.dat, Macro_CN.dat).
inline void CopyProgramFolder(const std::filesystem::path& programDir, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    for (const char* file : {"config.ini", "constMacro.dat"})
        fs::copy_file(programDir / file, folder / file);
    fs::copy(programDir / "skins", folder / "skins", fs::copy_options::recursive);
    fs::copy_file(programDir / "skins/INI_EN/defMacro.dat", folder / "Macro_EN.dat");
    fs::copy_file(programDir / "skins/INI_CN/defMacro.dat", folder / "Macro_CN.dat");
}

} // namespace tq580::test
