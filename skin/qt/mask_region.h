#pragma once
// A skinned window's outline as a QRegion, cut from its mask picture by the
// rule of skin/mask_rule.h, or read from the outline stored beside the
// picture (skin/mask_outline_file.h) while that matches the picture.
#include "skin/mask_rule.h"
#include "skin/qt/skin_picture.h"

#include <QRegion>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tq580 {

// Rectangles an outline may have. The X server takes a window's shape in one
// request, which must stay below 256 KiB even without big requests.
inline constexpr std::size_t kMaxOutlineRects = 16384;

// The mask's kept pixels (any channel 100 or less) as the rule's rectangles,
// at most kMaxOutlineRects of them.
BoundedMaskRects KeptRectsOf(const SkinPicture& mask);

// The mask's kept pixels as a region. Built in one pass over the pixels and
// handed to the region in one go, never one pixel at a time. A mask whose
// outline needs more than kMaxOutlineRects rectangles gives the box around
// its kept pixels instead, and `notice` (when given) says so.
QRegion BuildMaskRegion(const SkinPicture& mask, std::string* notice = nullptr);

struct MaskOutline {
    SkinSize size;      // the mask's size: the window's frame size
    QRegion region;     // the window's outline
    std::string notice; // why the outline is only a box (empty when it is not)
};

// The outline of the mask file `maskBytes`: from `storedBytes` (the outline
// file's content, when there is one) while it was made of exactly these bytes
// by the current rule, else decoded from the picture. Nothing when the
// picture is needed and cannot be decoded.
std::optional<MaskOutline> MaskOutlineOf(std::string_view maskBytes, const std::string* storedBytes);

// Only the stored outline of skinFolder + name; nothing when it is missing or
// does not match the picture.
std::optional<MaskOutline> ReadStoredMaskOutline(const std::filesystem::path& skinFolder,
                                                 std::string_view name);

// Only the decoded one.
std::optional<MaskOutline> DecodeMaskOutline(const std::filesystem::path& skinFolder, std::string_view name);

// skinFolder + name's outline: stored or decoded as MaskOutlineOf says;
// nothing when the picture cannot be read (the caller chooses its fallback).
std::optional<MaskOutline> LoadMaskOutline(const std::filesystem::path& skinFolder, std::string_view name);

} // namespace tq580
