#include "app/display_loss.h"

#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace tq580 {

namespace {

std::mutex gLossMutex;
std::function<void()> gLetGo;
std::atomic<bool> gLetGoRan{false};
QtMessageHandler gPreviousHandler = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (IsDisplayLossMessage(message)) {
        // Qt may see the loss on two threads at once; the second waits here
        // until the first has let go, since Qt ends the process right after.
        std::lock_guard lock(gLossMutex);
        if (!gLetGoRan.exchange(true) && gLetGo) gLetGo();
    }
    if (gPreviousHandler != nullptr) gPreviousHandler(type, context, message);
}

} // namespace

bool IsDisplayLossMessage(const QString& message) {
    return message.startsWith(QLatin1String("The X11 connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection"));
}

DisplayLossGuard::DisplayLossGuard(std::function<void()> letGo) {
    {
        std::lock_guard lock(gLossMutex);
        gLetGo = std::move(letGo);
    }
    gPreviousHandler = qInstallMessageHandler(OnQtMessage);
}

DisplayLossGuard::~DisplayLossGuard() {
    qInstallMessageHandler(gPreviousHandler);
    std::lock_guard lock(gLossMutex);
    gLetGo = {};
}

} // namespace tq580
