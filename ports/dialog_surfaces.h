#pragma once
// Tells the compositor which of the program's windows are modal dialogs, for
// compositors that place a dialog over its window only when they know it as
// one (GNOME's). A surface is the window system's own handle of a window (a
// wl_surface on Wayland), passed through untouched.
namespace tq580 {

class DialogSurfaces {
  public:
    virtual ~DialogSurfaces() = default;
    // `surface` (a toplevel that has its role but shows no picture yet) is a
    // modal dialog. At most once per surface until it is forgotten.
    virtual void markModal(void* surface) = 0;
    // `surface` is about to go (its window hides or closes): drops what
    // markModal kept for it. Nothing when it was never marked.
    virtual void forget(void* surface) = 0;
};

} // namespace tq580
