#pragma once
// The painted windows as assistive technologies see them: the main window's
// hot spots as child objects with the name, role, value and state of their
// descriptions (skin/spot_description.h) and a press (or show-menu) action,
// and the function popups' rows as menu items. Qt's accessibility bridge
// (AT-SPI on Linux) reads them through a factory installed once.
#include "skin/spot_description.h"

#include <QRect>

#include <optional>
#include <vector>

class QWidget;

namespace tq580::gui {

// What a window with painted hot spots tells the accessibility layer.
class SpotHost {
  public:
    virtual ~SpotHost() = default;
    // The spots of the page shown, in the keyboard's order.
    virtual std::vector<SpotRef> accessibleSpots() const = 0;
    virtual std::optional<SpotDescription> describeSpot(SpotRef spot) const = 0;
    // In window pixels.
    virtual QRect accessibleSpotRect(SpotRef spot) const = 0;
    virtual std::optional<SpotRef> focusedSpot() const = 0;
    // What Enter on the spot does; the keyboard focus goes there.
    virtual void activateSpot(SpotRef spot) = 0;
    virtual void focusSpot(SpotRef spot) = 0;
    // A slider set to `value` (its description's range).
    virtual void setSpotValue(SpotRef spot, int value) = 0;
};

// Installs the factory that describes the main window (a QWidget that is a
// SpotHost) and the function popups; once per process, later calls do nothing.
void InstallSpotAccessibility();

// Tells an assistive technology that the keyboard focus of `window` (a
// SpotHost) moved to `spot`, and that the spots' states may have changed.
void NotifySpotFocus(QWidget& window, SpotRef spot);
void NotifySpotsChanged(QWidget& window);
// Tells that `spot`'s state (checked) and value (its description) may have
// changed: a screen reader reads them again.
void NotifySpotChanged(QWidget& window, SpotRef spot);

} // namespace tq580::gui
