// backup and restore: the whole setup (config.ini and both user macro files)
// in one file.
#include "tools/ctl/ctl.h"

#include <system_error>

namespace fs = std::filesystem;

namespace tq580::ctl {

int CmdBackup(Session& s, const std::vector<std::string>& args) {
    if (args.size() != 1) Fail(kExitUsage, "backup takes one FILE");
    s.start();
    const Outcome written = s.controller().profiles().backupSetup(args[0]);
    if (!written.done()) Fail(kExitFailed, written.message);
    return kExitOk;
}

int CmdRestore(Session& s, const std::vector<std::string>& args) {
    if (args.size() != 1) Fail(kExitUsage, "restore takes one FILE");
    // The running program keeps these files in memory: it restores them
    // itself, reading the file by its absolute path.
    if (auto service = RunningService(s)) {
        std::error_code error;
        const fs::path absolute = fs::absolute(args[0], error);
        if (auto failed = service->restore((error ? fs::path(args[0]) : absolute).string()))
            FailFromService(failed);
        return kExitOk;
    }
    s.start({.macros = true});
    s.check(s.controller().profiles().restoreSetup(args[0]));
    return kExitOk;
}

} // namespace tq580::ctl
