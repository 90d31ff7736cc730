#pragma once
// How the main window opens a button's function-choice popup: through this
// small interface, so the window links without the popups and tests can
// record what the window asks for.
#include "skin/qt/skin_picture.h"
#include "skin/skin_layout.h"

#include <QRect>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

class QWidget;

namespace tq580::gui {

// What a popup reads from the main window; the references outlive the popup.
struct FunctionMenuContext {
    std::filesystem::path skinFolder;
    SkinPictureCache* pictures = nullptr;
    const SkinLayout* layout = nullptr;
    std::uint8_t languageFlag = 0;
    int userMacroCount = 0;
    // True when the button holds the only left click: the warning comes first.
    std::function<bool(int button)> needsLeftClickWarning;
    // The user chose `code` for `button`.
    std::function<void(int button, int code)> assign;
};

class FunctionMenuPort {
  public:
    virtual ~FunctionMenuPort() = default;
    // Opens the popup of `button` (0-7) below its hot spot `buttonSpotRect`
    // (main window pixels), after the left-click warning when it applies.
    virtual void open(int button, QRect buttonSpotRect) = 0;
    // Closes an open popup (a press on the main window); nothing otherwise.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

// Makes the popup host of a main window; the context is refreshed by the
// window before every open (language, macro count).
using FunctionMenuFactory = std::function<std::unique_ptr<FunctionMenuPort>(
    QWidget* mainWindow, const std::function<FunctionMenuContext()>& context)>;

} // namespace tq580::gui
