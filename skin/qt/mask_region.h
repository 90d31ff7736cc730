#pragma once
// A skinned window's outline as a QRegion, cut from its mask picture by the
// rule of skin/mask_rule.h.
#include "skin/qt/skin_picture.h"

#include <QRegion>

#include <filesystem>
#include <optional>
#include <string_view>

namespace tq580 {

// The mask's kept pixels (any channel 100 or less). Built in one pass over the
// pixels and handed to the region in one go, never one pixel at a time.
QRegion BuildMaskRegion(const SkinPicture& mask);

struct MaskOutline {
    SkinSize size;  // the mask's size: the window's frame size
    QRegion region; // the window's outline
};

// Loads skinFolder + name and builds its outline; nothing when the picture
// cannot be read (the caller chooses its fallback).
std::optional<MaskOutline> LoadMaskOutline(const std::filesystem::path& skinFolder, std::string_view name);

} // namespace tq580
