#pragma once
// The file store every INI operation uses: the executable installs the
// platform's store at start-up (platform::UseSystemFileStore()), tests may
// install a double instead.
#include "ports/file_store.h"

namespace tq580::ini {

// Installs the store every INI operation uses from now on (nullptr: none; every
// operation then fails with NoFileStore). The store must outlive its use.
void InstallFileStore(FileStore* store);
FileStore& Files();

} // namespace tq580::ini
