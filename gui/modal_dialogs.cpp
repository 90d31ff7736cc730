/*
 * Marks modal dialogs modal to the compositor through an event filter on the whole application
 * that watches every QWindow. On an expose of a dialog that passes IsModalDialog, it gets the
 * window's current native surface from `surfaceOf_`, marks it through DialogSurfaces and records
 * the pair in `marked_`. A hide, or a surface about to be destroyed, unmarks and drops that entry,
 * and the destructor unmarks whatever is still recorded. MarkModalDialogs builds the filter only
 * on a Wayland platform where the GTK shell binding succeeds.
 */
#include "gui/modal_dialogs.h"

#include "platform/wayland/gtk_shell_dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <utility>

namespace tq580::gui {
namespace {

// A dialog the user must answer before going back to a window that shows.
bool IsModalDialog(const QWindow& window) {
    // All four must hold: a Qt::Dialog window, any modality but none, a transient parent, and that
    // parent shown.
    const QWindow* parent = window.transientParent();
    return window.type() == Qt::Dialog && window.modality() != Qt::NonModal && parent != nullptr &&
           parent->isVisible();
}

} // namespace

ModalDialogMarks::ModalDialogMarks(std::unique_ptr<DialogSurfaces> surfaces, SurfaceOf surfaceOf)
    : surfaces_(std::move(surfaces)), surfaceOf_(std::move(surfaceOf)) {
    QCoreApplication::instance()->installEventFilter(this);
}

ModalDialogMarks::~ModalDialogMarks() {
    for (const auto& [window, surface] : marked_)
        surfaces_->forget(surface);
}

bool ModalDialogMarks::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWindow*>(watched);
    if (window == nullptr) return false;
    switch (event->type()) {
    case QEvent::Expose: {
        // The first expose of a show comes before its first picture: the
        // compositor places the window at that picture.
        if (!window->isExposed() || !IsModalDialog(*window)) break;
        void* surface = surfaceOf_(*window);
        const auto it = marked_.find(window);
        // Nothing is done before a surface exists or when this very surface is already marked, so
        // repeated exposes within one show mark it only once. A window with a new surface has its
        // old mark dropped first.
        if (surface == nullptr || (it != marked_.end() && it->second == surface)) break;
        if (it != marked_.end()) forget(window);
        surfaces_->markModal(surface);
        marked_[window] = surface;
        break;
    }
    case QEvent::Hide:
        forget(window);
        break;
    case QEvent::PlatformSurface:
        if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            forget(window);
        break;
    default:
        break;
    }
    // The filter never consumes an event, so every window still gets each event it watches.
    return false;
}

void ModalDialogMarks::forget(QWindow* window) {
    const auto it = marked_.find(window);
    if (it == marked_.end()) return;
    surfaces_->forget(it->second);
    marked_.erase(it);
}

std::unique_ptr<ModalDialogMarks> MarkModalDialogs() {
    // Qt's Wayland platform names all begin with "wayland", so variants of the plugin are caught
    // too.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (native == nullptr) return nullptr;
    std::string why;
    auto surfaces = platform::BindGtkShellDialogs(
        static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")), why);
    // Without the protocol bound, no filter is installed at all.
    if (!surfaces) return nullptr;
    return std::make_unique<ModalDialogMarks>(std::move(surfaces), [native](QWindow& window) {
        // The surface is looked up at each call rather than once, because a window gets a new
        // surface at each show.
        return native->nativeResourceForWindow("surface", &window);
    });
}

} // namespace tq580::gui
