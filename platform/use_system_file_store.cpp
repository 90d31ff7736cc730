// Linked into programs without a main() of their own (tests, benchmarks): they
// reach files through the system's file store, as the executables do.
#include "platform/file_io.h"

namespace {
const bool installed = (tq580::platform::UseSystemFileStore(), true);
} // namespace
