#pragma once
// Skin pictures: decoding, copying hot-spot rectangles between pictures and
// frames, and putting a finished frame on a window.
#include "skin/hot_spot.h"
#include "skin/skin_files.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class QPainter;

namespace tq580 {

// A decoded picture, always QImage::Format_RGB32 (exact 8-bit red, green and
// blue per pixel).
using SkinPicture = QImage;

SkinSize SizeOf(const SkinPicture& picture);

// Longest side of a picture a skin may hold: room for the largest shipped
// window (1066 x 790) at twice its size, twice over. A larger one is refused
// before its pixels are decoded.
inline constexpr int kMaxSkinPictureSide = 4096;

// Decodes a picture's bytes (JPEG, or any other format QImage reads, chosen by
// the content); nothing when they are no picture or it is too large.
std::optional<SkinPicture> DecodeSkinPicture(std::string_view bytes);

// Decodes skinFolder + name. A missing, undecodable or too large file gives
// nothing, silently.
std::optional<SkinPicture> LoadSkinPicture(const std::filesystem::path& skinFolder, std::string_view name);

// Decoded pictures kept between paints. A picture is decoded again whenever
// its file's bytes differ from those it was decoded from, so a picture
// replaced on disk shows at the next load; a file that has gone gives nothing.
// For one thread (the window thread).
class SkinPictureCache {
  public:
    std::optional<SkinPicture> load(const std::filesystem::path& skinFolder, std::string_view name);
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        std::string bytes; // the file as decoded
        SkinPicture picture;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};

// Copies the spot's rectangle of `picture` to the same rectangle of `frame`,
// pixel for pixel, nothing scaled. Parts outside the picture or the frame are
// left out; a spot of zero or negative size copies nothing.
void CopyHotSpot(QImage& frame, const SkinPicture& picture, const HotSpot& spot);
// The same with the rectangle's width given separately (spot.x, spot.y,
// width, spot.height).
void CopyHotSpot(QImage& frame, const SkinPicture& picture, const HotSpot& spot, std::int32_t width);

// The same onto a painter's device, for windows drawn without a frame.
void CopyHotSpot(QPainter& target, const SkinPicture& picture, const HotSpot& spot);
void CopyHotSpot(QPainter& target, const SkinPicture& picture, const HotSpot& spot, std::int32_t width);

// Frame output: the frame's pixels (0, 0, size) to the painter at (0, 0).
void PresentFrame(QPainter& window, const QImage& frame, SkinSize size);

} // namespace tq580
