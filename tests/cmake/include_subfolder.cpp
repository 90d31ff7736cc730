// Built only by the layering test: a target that links the platform's file
// library does not see the headers of the other platform libraries below
// platform/, so this must not compile.
#include "platform/hid/hidraw_bus.h"
