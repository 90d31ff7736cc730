/*
 * Adapts FunctionMenuHost to FunctionMenuPort; the factory returns a HostPort that owns a host and
 * refreshes its context before each open.
 */
#include "gui/function_menu_port.h"

namespace tq580::gui {
namespace {

class HostPort final : public FunctionMenuPort {
  public:
    HostPort(QWidget* mainWindow, std::function<PopupContext()> context)
        : context_(std::move(context)), host_(mainWindow, context_()) {}

    void open(int button, QRect buttonSpotRect) override {
        // Language, macro names and counts as the window has them now; the bool from host_.open is
        // dropped.
        host_.context() = context_();
        host_.open(button, buttonSpotRect);
    }
    void close() override { host_.close(); }
    bool isOpen() const override { return host_.isOpen(); }
    bool key(NavKey key) override { return host_.key(key); }

  private:
    std::function<PopupContext()> context_;
    FunctionMenuHost host_;
};

} // namespace

FunctionMenuFactory SkinnedFunctionMenus() {
    return [](QWidget* mainWindow, const std::function<PopupContext()>& context) {
        return std::make_unique<HostPort>(mainWindow, context);
    };
}

} // namespace tq580::gui
