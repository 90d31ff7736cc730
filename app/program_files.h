#pragma once
// Where the program's files lie, decided once at start. Every file name of the
// program comes from here.
//
// Two layouts:
//  - portable: a folder that holds its own writable config.ini (the build
//    folder, a copy on a stick) keeps everything beside the executable, and
//    the user's files are written there;
//  - installed: the executable in <prefix>/bin finds the shipped files (skins,
//    constMacro.dat, the factory config.ini and macro files) in
//    <prefix>/share/tq580, which it never writes, and keeps the user's
//    config.ini and Macro_EN.dat / Macro_CN.dat in $XDG_CONFIG_HOME/tq580,
//    copied from the shipped ones at first start and never replaced later.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq580 {

struct ProgramFiles {
    // The shipped files (read only when installed).
    std::filesystem::path dataFolder;
    // The user's settings and macro files.
    std::filesystem::path userFolder;
    bool installed = false;

    // Everything in one folder.
    static ProgramFiles Portable(const std::filesystem::path& folder);

    std::filesystem::path settingsFile() const;                          // user: config.ini
    std::filesystem::path userMacroFile(std::uint8_t language) const;    // user: Macro_EN.dat / Macro_CN.dat
    std::filesystem::path skinFolder() const;                            // data: skins
    std::filesystem::path constMacroFile() const;                        // data: constMacro.dat
    std::filesystem::path defaultMacroFile(std::uint8_t language) const; // data: skins/INI_xx/defMacro.dat
    // The user's files that start as copies of the shipped ones of the same
    // name: the settings file and both user macro files.
    std::vector<std::filesystem::path> userFiles() const;
    // A shipped file by its name in the data folder ("config.ini").
    std::filesystem::path shippedFile(std::string_view name) const;
};

// The data folder of an installed program, relative to its executable's folder
// ("../share/tq580" for the usual prefix layout).
std::string_view InstalledDataFromExecutable();

// Decides the layout for an executable in `executableFolder` ("" is the root
// folder): portable when the folder holds a writable config.ini; installed
// when the data folder lies at InstalledDataFromExecutable() with its
// config.ini, the user's files then going to `configHome`/tq580; portable
// otherwise (a fresh folder). Nothing when installed but `configHome` is
// empty: `error` says why.
std::optional<ProgramFiles> LocateProgramFiles(const std::filesystem::path& executableFolder,
                                               const std::filesystem::path& configHome, std::string& error);

// Installed: creates the user folder and copies each of userFiles() that the
// user does not have yet from the data folder. Portable: nothing. Returns
// an empty string, or what failed.
std::string PrepareUserFiles(const ProgramFiles& files);

// LocateProgramFiles for this process's executable and the user's
// configuration folder, then PrepareUserFiles. Nothing, with `error`, when
// either fails.
std::optional<ProgramFiles> StartProgramFiles(std::string& error);

} // namespace tq580
