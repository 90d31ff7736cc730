// Built without sd-bus: no wake-ups are heard.
#include "platform/session/resume_watch.h"

namespace tq580::platform {

struct ResumeWatch::Bus {};

std::unique_ptr<ResumeWatch> ResumeWatch::Start(std::function<void()>) {
    return nullptr;
}

ResumeWatch::~ResumeWatch() = default;

} // namespace tq580::platform
