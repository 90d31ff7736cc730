// Built only by the layering test: tq580_settings and tq580_settings_apply
// share the settings/ folder, but a target that links only tq580_settings
// does not see the applying library's headers, so this must not compile.
#include "settings/apply.h"
