#pragma once
// KeyCapture of last resort: the keys typed into the program's own window,
// taken before any of its widgets or shortcuts see them, while it has the
// focus. For Wayland sessions whose user may not read the keyboards; the page
// says so while recording (FocusOnlyRecordingNotice).
//
// The keys are told apart by their X keycode (QKeyEvent::nativeScanCode on
// both the xcb and the Wayland platform: the Linux key code + 8). Keys are
// delivered on the window thread, at the moment the window receives them.
#include "ports/key_capture.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tq580::gui {

class FocusKeyCapture final : public QObject, public KeyCapture {
    Q_OBJECT
  public:
    // Captures the keys of `window` and its children. The capture must live
    // on the window's thread.
    explicit FocusKeyCapture(QWidget* window);
    ~FocusKeyCapture() override;

    bool start(KeyCallback onKey) override;
    void stop() override;
    CaptureReach reach() const override { return CaptureReach::FocusedWindow; }
    std::string error() const override { return error_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> window_;
    KeyCallback onKey_;
    bool started_ = false;
    std::string error_;
};

} // namespace tq580::gui
