#pragma once
// Each modal dialog of the program is marked as one to the compositor before
// it shows its first picture, so that a compositor that centres only modal
// dialogs over their window (GNOME's) does so. Qt makes a new window-system
// surface at each show of a window: each is marked once, and forgotten when
// its window hides or closes. Dialogs without a shown window to belong to,
// non-modal ones and popups are left alone.
#include "ports/dialog_surfaces.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>

class QWindow;

namespace tq580::gui {

class ModalDialogMarks final : public QObject {
  public:
    // The window-system surface of a window as it is now (nullptr: none).
    using SurfaceOf = std::function<void*(QWindow&)>;
    // Watches every window of the application from now on.
    ModalDialogMarks(std::unique_ptr<DialogSurfaces> surfaces, SurfaceOf surfaceOf);
    ~ModalDialogMarks() override;
    ModalDialogMarks(const ModalDialogMarks&) = delete;
    ModalDialogMarks& operator=(const ModalDialogMarks&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void forget(QWindow* window);

    std::unique_ptr<DialogSurfaces> surfaces_;
    SurfaceOf surfaceOf_;
    std::map<QWindow*, void*> marked_;
};

// On a Wayland session whose compositor speaks GTK's shell protocol: marks
// for the application's dialogs, living until the returned object goes.
// Elsewhere (X11, weston, sway, KWin): nothing, and nothing changes.
std::unique_ptr<ModalDialogMarks> MarkModalDialogs();

} // namespace tq580::gui
