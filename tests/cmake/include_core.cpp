// Built only by the layering test: the same library sees the headers of the
// core libraries it links.
#include "ini/file_store.h"
#include "settings/settings_file.h"
