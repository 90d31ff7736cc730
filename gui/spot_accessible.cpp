/*
 * Exposes to Qt's accessibility bridge the controls that are painted rather than built from
 * widgets. A factory, installed once, gives the warning dialog, the two function popups and any
 * top-level widget that is a SpotHost their own interfaces. Their children have no QObject: each
 * one asks its owner widget every time it is read, and each is cached under a key so the bridge
 * sees the same object for the same spot, row or choice. The main window lists its spots before
 * its child widgets. The Notify functions send focus, state and reorder events for the main
 * window's spots, and only while accessibility is active.
 */
#include "gui/spot_accessible.h"

#include "gui/menu_dlg.h"
#include "gui/sub_menu_dlg.h"
#include "gui/warning_dlg.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <map>
#include <memory>
#include <tuple>

namespace tq580::gui {
namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Toggle buttons are reported as plain buttons and submenus as menu items. The return after the
// switch covers a value outside the enumeration.
QAccessible::Role RoleOf(SpotRole role) {
    switch (role) {
    case SpotRole::PushButton:
    case SpotRole::ToggleButton:
        return QAccessible::Button;
    case SpotRole::PopupButton:
        return QAccessible::ButtonMenu;
    case SpotRole::PageTab:
        return QAccessible::PageTab;
    case SpotRole::RadioButton:
        return QAccessible::RadioButton;
    case SpotRole::CheckBox:
        return QAccessible::CheckBox;
    case SpotRole::Slider:
        return QAccessible::Slider;
    case SpotRole::MenuItem:
    case SpotRole::SubMenu:
        return QAccessible::MenuItem;
    case SpotRole::StaticText:
        return QAccessible::StaticText;
    }
    return QAccessible::Button;
}

// What a description says, in Qt's terms: name, value, role and state. The
// value is also the description, which screen readers read after the role.
QString TextOf(const std::optional<SpotDescription>& d, QAccessible::Text t) {
    if (!d) return {};
    switch (t) {
    case QAccessible::Name:
        return FromUtf8(d->name);
    case QAccessible::Value:
    case QAccessible::Description:
        return FromUtf8(d->value);
    default:
        return {};
    }
}

// Every painted child counts as focusable, and with no description only that flag is set. Popup
// buttons and submenus also report hasPopup.
QAccessible::State StateOf(const std::optional<SpotDescription>& d) {
    QAccessible::State state;
    state.focusable = true;
    if (!d) return state;
    state.checkable = d->checkable;
    state.checked = d->checked;
    state.hasPopup = d->role == SpotRole::PopupButton || d->role == SpotRole::SubMenu;
    return state;
}

// Maps a widget-local rectangle to screen coordinates and keeps its size. A null widget or an
// empty rectangle gives an empty rectangle, which childAt never matches.
QRect Global(const QWidget* widget, const QRect& local) {
    if (widget == nullptr || local.isEmpty()) return {};
    return {widget->mapToGlobal(local.topLeft()), local.size()};
}

// Children without a QObject of their own: they ask their widget each time,
// so they always tell the state shown.
class PaintedChild : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    explicit PaintedChild(QWidget* owner) : owner_(owner) {}

    // The QPointer turns null when the owner is destroyed, so the child becomes invalid then.
    bool isValid() const override { return !owner_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        // The parent is whatever interface the factory gave the owner widget.
        return QAccessible::queryAccessibleInterface(owner_.data());
    }
    // Painted children are leaves: they have no children, no child index and no hit-testing below
    // themselves.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Names and values come from the owner, so a client's attempt to set text is ignored.
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override { return TextOf(description(), t); }
    QAccessible::Role role() const override {
        const auto d = description();
        // NoRole when the owner is gone or gives no description for this child.
        return d ? RoleOf(d->role) : QAccessible::NoRole;
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Only the action interface is offered here; SpotChild adds the value interface.
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

  protected:
    // Each subclass asks its owner for this child's current description; the result is nullopt
    // when the owner is gone or has none.
    virtual std::optional<SpotDescription> description() const = 0;
    QPointer<QWidget> owner_;
};

class SpotChild final : public PaintedChild, public QAccessibleValueInterface {
  public:
    SpotChild(QWidget* window, SpotHost* host, SpotRef spot)
        : PaintedChild(window), host_(host), spot_(spot) {}

    QRect rect() const override {
        return owner_ ? Global(owner_, host_->accessibleSpotRect(spot_)) : QRect();
    }
    QAccessible::State state() const override {
        QAccessible::State state = StateOf(description());
        // Focused only when the window itself holds keyboard focus and the host's focused spot is
        // this one.
        if (owner_) state.focused = owner_->hasFocus() && host_->focusedSpot() == spot_;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Offered only when the description has a range, so sliders show a value and other spots
        // do not.
        if (type == QAccessible::ValueInterface) {
            const auto d = description();
            return d && d->range ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
        }
        return PaintedChild::interface_cast(type);
    }

    QStringList actionNames() const override {
        const auto d = description();
        if (!d) return {};
        QStringList names;
        // A popup button lists Show Menu before Press. A slider gets Increase and Decrease instead
        // of Press. Every described spot ends with SetFocus.
        if (d->role == SpotRole::PopupButton) names << showMenuAction();
        if (d->role == SpotRole::Slider)
            names << increaseAction() << decreaseAction();
        else
            names << pressAction();
        names << setFocusAction();
        return names;
    }
    // Toggle is accepted along with Press and Show Menu, and all three activate the spot. Increase
    // and Decrease move by one step from the current value: current 5 and step 2 give 7 or 3. No
    // clamping to the range happens here.
    void doAction(const QString& name) override {
        if (!owner_) return;
        if (name == setFocusAction()) {
            // The window takes keyboard focus before the host moves its focus, so the focused
            // state above becomes true.
            owner_->setFocus(Qt::OtherFocusReason);
            host_->focusSpot(spot_);
        } else if (name == pressAction() || name == showMenuAction() || name == toggleAction()) {
            host_->activateSpot(spot_);
        } else if (name == increaseAction() || name == decreaseAction()) {
            const auto d = description();
            if (d && d->range)
                host_->setSpotValue(spot_,
                                    d->range->current + (name == increaseAction() ? 1 : -1) * d->range->step);
        }
    }

    // Without a range, all four values come from a default-constructed SpotRange.
    QVariant currentValue() const override { return Range().current; }
    void setCurrentValue(const QVariant& value) override {
        // The value goes through toInt, so a variant that is not numeric sends 0.
        if (owner_) host_->setSpotValue(spot_, value.toInt());
    }
    QVariant maximumValue() const override { return Range().maximum; }
    QVariant minimumValue() const override { return Range().minimum; }
    QVariant minimumStepSize() const override { return Range().step; }

  private:
    std::optional<SpotDescription> description() const override {
        if (!owner_) return std::nullopt;
        return host_->describeSpot(spot_);
    }
    SpotRange Range() const {
        const auto d = description();
        return d && d->range ? *d->range : SpotRange{};
    }

    SpotHost* host_;
    SpotRef spot_;
};

// A row of a function popup (CMenuDlg or CSubMenuDlg).
template <typename Popup> class RowChild final : public PaintedChild {
  public:
    // row is one-based, as PopupRows passes it, and matches the popup's rowRect, hoveredRow and
    // activateRow.
    RowChild(Popup* popup, int row) : PaintedChild(popup), row_(row) {}

    QRect rect() const override { return popup() ? Global(popup(), popup()->rowRect(row_)) : QRect(); }
    QAccessible::State state() const override {
        QAccessible::State state = StateOf(description());
        // The hovered row is reported as both focused and selected; every row is selectable.
        if (popup() && popup()->hoveredRow() == row_) state.focused = state.selected = true;
        state.selectable = true;
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && popup()) popup()->activateRow(row_);
    }

  private:
    Popup* popup() const { return static_cast<Popup*>(owner_.data()); }
    std::optional<SpotDescription> description() const override {
        return popup() ? popup()->describeRow(row_) : std::nullopt;
    }
    int row_;
};

// The ids of children made once and kept: the bridge hands the same object
// out for the same spot. Removed with the parent.
class ChildCache {
  public:
    // Unregisters and deletes each cached child when the parent interface is destroyed.
    ~ChildCache() {
        for (const auto& [key, id] : ids_)
            QAccessible::deleteAccessibleInterface(id);
    }
    // On a hit, returns the object registered under the key. On a miss, make() builds the child
    // and Qt registers it; the new id is stored for the next query.
    template <typename Make> QAccessibleInterface* get(std::tuple<int, int> key, Make make) {
        if (const auto it = ids_.find(key); it != ids_.end())
            return QAccessible::accessibleInterface(it->second);
        QAccessibleInterface* child = make();
        ids_[key] = QAccessible::registerAccessibleInterface(child);
        return child;
    }
    int indexOf(const QAccessibleInterface* child) const {
        // Linear search that returns the second part of the key: the zero-based row or choice
        // index under key {0, index}. Returns -1 when the child is not cached.
        for (const auto& [key, id] : ids_)
            if (QAccessible::accessibleInterface(id) == child) return std::get<1>(key);
        return -1;
    }

  private:
    // Keyed by (table, index) for window spots, and by (0, index) for popup rows and warning
    // choices.
    std::map<std::tuple<int, int>, QAccessible::Id> ids_;
};

// The main window: its spots first, then its child widgets (the advanced
// page's controls).
class SpotWindow final : public QAccessibleWidget {
  public:
    SpotWindow(QWidget* window, SpotHost* host)
        : QAccessibleWidget(window, QAccessible::Window), host_(host) {}

    // Spots come first. With 4 spots and 2 child widgets, indices 0 to 3 are spots and 4 to 5 are
    // the widgets.
    int childCount() const override {
        return static_cast<int>(host_->accessibleSpots().size()) + QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override {
        const auto spots = host_->accessibleSpots();
        if (index < 0) return nullptr;
        // An index past the spots is shifted down into the widget's own list: index 5 with 4 spots
        // asks Qt for widget child 1.
        if (static_cast<std::size_t>(index) >= spots.size())
            return QAccessibleWidget::child(index - static_cast<int>(spots.size()));
        return spotChild(spots[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto spots = host_->accessibleSpots();
        // Each comparison goes through spotChild, which builds and caches any spot child that does
        // not exist yet.
        for (std::size_t i = 0; i < spots.size(); ++i)
            if (spotChild(spots[i]) == child) return static_cast<int>(i);
        const int widget = QAccessibleWidget::indexOfChild(child);
        // Widget indices are shifted up by the spot count so they agree with child().
        return widget < 0 ? -1 : widget + static_cast<int>(spots.size());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Spots are tested before child widgets, so a point inside both belongs to the spot.
        for (const SpotRef& spot : host_->accessibleSpots())
            if (Global(widget(), host_->accessibleSpotRect(spot)).contains(x, y)) return spotChild(spot);
        return QAccessibleWidget::childAt(x, y);
    }
    QAccessibleInterface* focusChild() const override {
        // While a child widget or nothing in this window has focus, Qt's own lookup answers.
        // Otherwise the result is the host's focused spot, or null when it has none.
        if (!widget()->hasFocus()) return QAccessibleWidget::focusChild();
        const auto focused = host_->focusedSpot();
        return focused ? spotChild(*focused) : nullptr;
    }

    // The spot's table and index form the cache key, so repeated queries return the same child.
    QAccessibleInterface* spotChild(SpotRef spot) const {
        return cache_.get({static_cast<int>(spot.table), spot.index},
                          [&] { return new SpotChild(widget(), host_, spot); });
    }

  private:
    SpotHost* host_;
    mutable ChildCache cache_;
};

template <typename Popup> class PopupRows final : public QAccessibleWidget {
  public:
    explicit PopupRows(Popup* popup) : QAccessibleWidget(popup, QAccessible::PopupMenu) {}

    int childCount() const override { return popup()->rowCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // The cache key is the zero-based index, while the child gets index + 1 because the popup
        // counts rows from 1.
        return cache_.get({0, index}, [&] { return new RowChild<Popup>(popup(), index + 1); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return cache_.indexOf(child); }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (Global(popup(), popup()->rowRect(i + 1)).contains(x, y)) return child(i);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const int row = popup()->hoveredRow();
        // hoveredRow is one-based; any value outside 1 to rowCount gives no focused child.
        return row >= 1 && row <= childCount() ? child(row - 1) : nullptr;
    }

  private:
    Popup* popup() const { return static_cast<Popup*>(widget()); }
    mutable ChildCache cache_;
};

// The warning's choices and message.
class WarningChild final : public PaintedChild {
  public:
    WarningChild(WarningDlg* dialog, int index) : PaintedChild(dialog), index_(index) {}

    QRect rect() const override { return dialog() ? Global(dialog(), dialog()->spotRect(index_)) : QRect(); }
    QAccessible::State state() const override {
        QAccessible::State state = StateOf(description());
        // Index 2 is the dialog's message: it is not focusable and has no action. The other
        // indices are choices.
        state.focusable = index_ != 2;
        if (dialog())
            state.focused = WarningSpotOfHover(dialog()->hover()) == std::optional<std::size_t>(index_);
        return state;
    }
    QStringList actionNames() const override {
        return index_ == 2 ? QStringList() : QStringList{pressAction()};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && dialog()) dialog()->choose(index_);
    }

  private:
    WarningDlg* dialog() const { return static_cast<WarningDlg*>(owner_.data()); }
    std::optional<SpotDescription> description() const override {
        return dialog() ? dialog()->describeSpot(index_) : std::nullopt;
    }
    int index_;
};

class WarningSpots final : public QAccessibleWidget {
  public:
    explicit WarningSpots(WarningDlg* dialog) : QAccessibleWidget(dialog, QAccessible::Dialog) {}

    int childCount() const override { return dialog()->spotCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        return cache_.get({0, index}, [&] { return new WarningChild(dialog(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return cache_.indexOf(child); }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (Global(dialog(), dialog()->spotRect(i)).contains(x, y)) return child(i);
        return nullptr;
    }
    // The message is what the dialog says.
    QString text(QAccessible::Text t) const override {
        // The dialog's name is the message child's name once the dialog has more than two spots;
        // otherwise Qt's own text is used.
        if (t == QAccessible::Name && childCount() > 2) return child(2)->text(QAccessible::Name);
        return QAccessibleWidget::text(t);
    }

  private:
    WarningDlg* dialog() const { return static_cast<WarningDlg*>(widget()); }
    mutable ChildCache cache_;
};

// Checked in order: the warning dialog, then each popup type, then any top-level widget that is a
// SpotHost. Any other object gets null, so Qt's default interface applies.
QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* warning = qobject_cast<WarningDlg*>(object)) return new WarningSpots(warning);
    if (auto* menu = qobject_cast<CMenuDlg*>(object)) return new PopupRows<CMenuDlg>(menu);
    if (auto* sub = qobject_cast<CSubMenuDlg*>(object)) return new PopupRows<CSubMenuDlg>(sub);
    auto* widget = qobject_cast<QWidget*>(object);
    if (auto* host = dynamic_cast<SpotHost*>(object);
        host != nullptr && widget != nullptr && widget->isWindow())
        return new SpotWindow(widget, host);
    return nullptr;
}

} // namespace

void InstallSpotAccessibility() {
    // The function-local static runs the installation once per process, however often this is
    // called.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

void NotifySpotFocus(QWidget& window, SpotRef spot) {
    // Nothing is built or sent while no assistive client is listening.
    if (!QAccessible::isActive()) return;
    // Only a window whose interface is a SpotWindow carries spot events; any other window gets
    // none.
    auto* parent = dynamic_cast<SpotWindow*>(QAccessible::queryAccessibleInterface(&window));
    if (parent == nullptr) return;
    QAccessibleEvent event(parent->spotChild(spot), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void NotifySpotChanged(QWidget& window, SpotRef spot) {
    if (!QAccessible::isActive()) return;
    auto* parent = dynamic_cast<SpotWindow*>(QAccessible::queryAccessibleInterface(&window));
    if (parent == nullptr) return;
    QAccessibleInterface* child = parent->spotChild(spot);
    // A state-change event that carries only the checked flag, then a description change, since
    // the spot's value also serves as its description.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent state(child, changed);
    QAccessible::updateAccessibility(&state);
    QAccessibleEvent description(child, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
}

void NotifySpotsChanged(QWidget& window) {
    if (!QAccessible::isActive()) return;
    // One reorder event on the window tells clients to read the child list again, whose count and
    // order come from accessibleSpots.
    QAccessibleEvent event(&window, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

} // namespace tq580::gui
