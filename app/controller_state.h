#pragma once
// What the controller's services share: the program, what it runs on, the
// prompts, the macro editor's model and the listeners. Internal to app/:
// views reach all of it through the services' operations and read accessors.
#include "app/controller_parts.h"
#include "app/program.h"
#include "app/user_prompts.h"
#include "macros/macro_editor.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tq580 {

struct ControllerState {
    ControllerState(ProgramFiles files, ControllerParts p, UserPrompts& u) : parts(std::move(p)), prompts(u) {
        program.files = std::move(files);
        program.report.otherSenders = parts.otherSenders.get();
    }

    std::filesystem::path settingsFile() const { return program.files.settingsFile(); }
    std::filesystem::path userMacroFile() const { return program.files.userMacroFile(program.languageFlag); }
    // Shows `text` and remembers it: an operation may repeat it in its outcome.
    MessageSink sink() {
        return [this](std::string_view text) {
            lastShown = std::string(text);
            prompts.showMessage(text);
        };
    }

    // Calls `call` on every listener, under the lock that removeListener takes.
    template <typename Call> void notify(Call call) {
        std::lock_guard lock(listenersMutex);
        for (ControllerListener* listener : listeners)
            call(*listener);
    }
    void settingsChanged() {
        notify([](ControllerListener& l) { l.settingsChanged(); });
    }
    void macrosChanged() {
        notify([](ControllerListener& l) { l.macrosChanged(); });
    }

    // The USB ids to look for, as the last load of the settings file gave
    // them (read now when nothing was loaded).
    const DeviceIds& ids() {
        if (!mouseIds) mouseIds = MouseIdsFor(program.files);
        return *mouseIds;
    }

    // The user macros as the macro file of the language last gave or took
    // them: edits differ from it until they are saved.
    void rememberSavedMacros() {
        savedUserMacros = program.macros.userMacros;
        savedUserMacroCount = program.macros.userMacroCount;
    }

    Program program;
    ControllerParts parts;
    UserPrompts& prompts;
    MacroEditor editor;                // the advanced page's model; recordings write into it
    std::optional<DeviceIds> mouseIds; // from the last load of the settings file
    // Whether that load found a factory reset cut short (unknown before any load).
    bool resetPending = true;
    std::string lastShown; // the last message an operation showed through sink()
    // Owner thread, before any operation that writes config.ini or sends:
    // the start's push, while under way, ends first. Set by the session
    // (MouseSession::awaitStartPush); every service waits through here.
    std::function<void()> startPushGate;
    void awaitStartPush() const {
        if (startPushGate) startPushGate();
    }
    decltype(MacroStore::userMacros) savedUserMacros{};
    std::int16_t savedUserMacroCount = 0;

    std::recursive_mutex listenersMutex;
    std::vector<ControllerListener*> listeners;
};

} // namespace tq580
