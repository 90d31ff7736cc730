#pragma once
// Skin pictures: decoding, copying hot-spot rectangles between pictures and
// frames, and putting a finished frame on a window.
#include "skin/hot_spot.h"
#include "skin/qt/page_picture.h"
#include "skin/skin_files.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace tq580::platform {
class FileWatch;
}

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

// Decoded pictures kept between paints. A file watch (inotify) says when a
// picture's file is written, replaced or removed; until then a load reads
// nothing from disk, so hovering costs no file reads. A picture replaced on
// disk shows at the next load after the change. Where the system gives no
// watch, every load reads the file and decodes it again when its bytes
// differ. Missing and undecodable files are remembered as nothing until they
// change. For one thread (the window thread).
class SkinPictureCache {
  public:
    // How a file is read (tests count the reads).
    using Reader = std::function<std::optional<std::string>(const std::filesystem::path&)>;
    explicit SkinPictureCache(Reader reader = {});
    ~SkinPictureCache();
    SkinPictureCache(const SkinPictureCache&) = delete;
    SkinPictureCache& operator=(const SkinPictureCache&) = delete;

    // `devicePixelRatio` is given to the decoded picture (2 for a picture
    // drawn at twice the density), once, as it is cached.
    std::optional<SkinPicture> load(const std::filesystem::path& skinFolder, std::string_view name,
                                    qreal devicePixelRatio = 1);
    // The same as a page paints from it: whole, or with `keep` only its
    // parts at those rectangles (PagePicture). Asked again with other
    // rectangles, or whole, it is cut anew from the whole picture where that
    // is held, else read and decoded again. Null when there is no picture.
    std::shared_ptr<const PagePicture> loadForPage(const std::filesystem::path& skinFolder,
                                                   std::string_view name, qreal devicePixelRatio,
                                                   const std::vector<QRect>* keep = nullptr);
    // Packs the pictures held for pages (loadForPage) that are not packed yet
    // (PagePicture::packed), for after a frame; true when one was. Pictures
    // loaded whole with load() stay as decoded.
    bool packPagePictures();
    // Forgets the pictures whose files changed; true when one was held.
    bool forgetChanged();
    // Readable when a watched file changed (for an event loop's notifier);
    // -1 without a watch.
    int changeDescriptor() const;
    void clear() { entries_.clear(); }
    // Decoded pictures held (files known missing or broken hold none).
    std::size_t size() const;

  private:
    struct Entry {
        std::shared_ptr<const PagePicture> picture; // null: missing or no picture
        std::string bytes;                          // the file as decoded, kept only without a watch
        bool forPage = false;                       // last loaded by loadForPage: may be packed
    };
    std::shared_ptr<const PagePicture> fetch(const std::string& key, qreal devicePixelRatio,
                                             const std::vector<QRect>* keep);
    void markForPage(const std::string& key, bool forPage);

    Reader read_;
    std::unique_ptr<platform::FileWatch> watch_;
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

// Rectangles and sizes above are in layout pixels: a picture or frame of
// device pixel ratio 2 holds twice the pixels each way and is copied device
// pixel for device pixel.

// The picture `name` for a screen of `ratio` device pixels per layout pixel:
// above 1 its version of twice the density (device pixel ratio 2) when that
// is exactly twice the plain picture's size, else the plain one. Through
// `cache` when given.
std::optional<SkinPicture> LoadForRatio(SkinPictureCache* cache, const std::filesystem::path& skinFolder,
                                        std::string_view name, qreal ratio);

} // namespace tq580
