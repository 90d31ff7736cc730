#pragma once
// The lock that keeps two processes of this user from sending to one mouse at
// the same time: an advisory lock on a file in the session folder named after
// the device, so every program and tq580ctl that opens that device meets on
// the same file. The kernel drops it when its holder dies.
#include "device/feature_report.h"

#include <chrono>
#include <memory>
#include <string>

namespace tq580::platform {

// How long a send waits for another process's hold before it goes out
// anyway: a holder that is stopped (SIGSTOP, a debugger) must not stop this
// one for good. An apply takes a few milliseconds.
inline constexpr std::chrono::milliseconds kMouseLockPatience{2000};

// The lock file of the mouse at `devicePath` in `folder`: "mouse-" followed by
// the path's letters and digits (the rest as '_') and a hash of the whole
// path, so that two paths never share a file.
std::string MouseLockFile(const std::string& folder, const std::string& devicePath);

// Locks MouseLockFile(folder, path) (the session folder when `folder` is
// empty); without a folder, or a file that cannot be opened, it holds
// nothing. Not thread-safe: FeatureReport's mutex serialises its use.
std::unique_ptr<OtherSenders> MakeMouseLock(std::string folder = {},
                                            std::chrono::milliseconds patience = kMouseLockPatience);

} // namespace tq580::platform
