/*
 * Runs FcInit on its own thread from construction; wait() joins it, and the destructor waits too.
 */
#include "platform/fonts/font_warm_up.h"

#include <fontconfig/fontconfig.h>

namespace tq580::platform {

FontConfigWarmUp::FontConfigWarmUp() : thread_([this] { loaded_ = FcInit() == FcTrue; }) {}

FontConfigWarmUp::~FontConfigWarmUp() {
    wait();
}

void FontConfigWarmUp::wait() {
    if (thread_.joinable()) thread_.join();
}

} // namespace tq580::platform
