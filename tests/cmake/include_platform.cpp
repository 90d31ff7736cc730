// Built only by the layering test: a library that links only core libraries
// does not see the platform's headers, so this must not compile.
#include "platform/file_io.h"
