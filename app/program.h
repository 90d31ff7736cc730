#pragma once
// The program's state in one place: one settings record, one macro store, one
// device link, one feature report and one hand-over, shared by the window (or
// the command line), the input reader and the macro player. Nothing here is a
// global: the executable owns one Program, tests make their own.
#include "app/program_files.h"
#include "device/device_link.h"
#include "device/feature_report.h"
#include "device/input_reader.h"
#include "ini/messages.h"
#include "macros/macro_store.h"
#include "ports/hid_bus.h"
#include "settings/mouse_settings.h"
#include "settings/settings_file.h"

#include <cstdint>
#include <filesystem>

namespace tq580 {

struct Program {
    ProgramFiles files;
    std::uint8_t languageFlag = 0; // 0 Chinese, anything else English
    MouseSettings settings;
    MacroStore macros;
    DeviceLink link;
    FeatureReport report;
    ButtonHandOver handOver;
};

// The USB ids to look for: [Device] VendorId/ProductId of the settings file
// when both are given, else the supported mouse's.
DeviceIds MouseIdsFor(const ProgramFiles& files);
DeviceIds MouseIdsFrom(const ini::IniDocument& settingsFile);

} // namespace tq580
