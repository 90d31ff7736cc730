// Saves two sets of settings into one file, alternating, until it is killed.
// After each completed save it writes one byte to its standard output, so the
// test knows the writer is running before it kills it.
#include "platform/file_io.h"
#include "settings/settings_file.h"
#include "tests/common/save_loop_sets.h"

#include <unistd.h>

int main(int argc, char** argv) {
    tq580::platform::UseSystemFileStore();
    if (argc != 2) return 2;
    const std::filesystem::path file = argv[1];
    const tq580::MouseSettings sets[] = {tq580::test::SaveLoopSet(0), tq580::test::SaveLoopSet(1)};
    for (unsigned i = 1;; ++i) {
        if (!tq580::SaveSettings(file, sets[i % 2], 1)) return 1;
        if (::write(STDOUT_FILENO, "s", 1) != 1) return 1;
    }
}
