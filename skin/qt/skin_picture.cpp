/*
 * Decodes skin pictures within size limits, keeps them decoded in SkinPictureCache, copies
 * hot-spot rectangles from them onto frames or painters, and puts a frame on a window. The cache
 * keys each file by its normalised absolute path, and fetch serves both load and loadForPage. With
 * a usable file watch, fetch first drops entries whose files changed and serves held pictures
 * without reading. Otherwise it reads the file on every call and decodes again only when the bytes
 * differ. loadForPage marks an entry so packPagePictures may shrink it later, while load clears
 * the mark and returns a whole RGB32 image.
 */
#include "skin/qt/skin_picture.h"

#include "platform/file_io.h"
#include "platform/file_watch.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstring>

namespace tq580 {
namespace {

bool FitsSkinPicture(const QSize& size) {
    // Both sides must be at most kMaxSkinPictureSide: 4096 x 4096 fits, 4097 x 1 does not.
    return size.width() <= kMaxSkinPictureSide && size.height() <= kMaxSkinPictureSide;
}

std::optional<SkinPicture> Decode(std::string_view bytes) {
    // Empty input is refused before any reader is made.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    // Wraps the bytes without copying them.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The buffer reads data, which points into bytes, so both must outlive every read below; here
    // they are locals of the call.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is in the header: a picture too large is refused before its
    // pixels are decoded.
    const QSize announced = reader.size();
    // An invalid announced size, such as from a header the reader cannot size, is not refused
    // here; the decoded size is checked after read().
    if (announced.isValid() && !FitsSkinPicture(announced)) return std::nullopt;
    // Bounds what a header that lies about the size can make the decoder
    // allocate (in MiB; room for 8 bytes a pixel).
    reader.setAllocationLimit(
        static_cast<int>((static_cast<std::int64_t>(kMaxSkinPictureSide) * kMaxSkinPictureSide * 8) >> 20));
    // With the limit above at 4096 * 4096 * 8 bytes >> 20 = 128 MiB, a header that claims a small
    // size cannot make the decoder allocate without bound.
    QImage image = reader.read();
    if (image.isNull() || !FitsSkinPicture(image.size())) return std::nullopt;
    // Every picture leaves here as RGB32, which the same-format row copy in CopyRectOnto relies
    // on; the next check refuses a null result.
    if (image.format() != QImage::Format_RGB32) image.convertTo(QImage::Format_RGB32);
    if (image.isNull()) return std::nullopt;
    return image;
}

// The part of (x, y, width, height) that lies inside both images, or an empty
// rectangle. 64-bit arithmetic: the spot comes from a file and may hold any
// 32-bit values.
QRect CopyRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height, const QSize& a,
               const QSize& b) {
    // Clipped to the origin and to the smaller of the two images: x -5, y 10, 20 x 5 against 100 x
    // 100 and 50 x 80 gives QRect(0, 10, 15, 5).
    if (width <= 0 || height <= 0) return {};
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>({x + width, a.width(), b.width()});
    const std::int64_t bottom = std::min<std::int64_t>({y + height, a.height(), b.height()});
    if (right <= left || bottom <= top) return {};
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                 static_cast<int>(bottom - top));
}

// A picture's size in layout pixels: a picture of twice the density (device
// pixel ratio 2) has twice as many pixels each way.
QSize LayoutSize(const QImage& image) {
    const qreal s = image.devicePixelRatio();
    return s == 1 ? image.size() : (QSizeF(image.size()) / s).toSize();
}

// `r` in the pixels of an image of device pixel ratio `s`.
QRectF DeviceRect(const QRect& r, qreal s) {
    return {QPointF(r.topLeft()) * s, QSizeF(r.size()) * s};
}

void CopyRectOnto(QImage& frame, const SkinPicture& picture, const HotSpot& spot, std::int32_t width) {
    // A picture copied onto itself would change nothing, and the row copy below needs two distinct
    // buffers.
    if (&frame == &picture) return;
    const QRect logical =
        CopyRect(spot.x, spot.y, width, spot.height, LayoutSize(frame), LayoutSize(picture));
    if (logical.isEmpty()) return;
    const qreal s = picture.devicePixelRatio();
    // With different ratios, the painter scales the picture's device pixels into the frame's,
    // smoothly, and Source mode overwrites rather than blends.
    if (s != frame.devicePixelRatio()) {
        QPainter painter(&frame);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(logical), picture, DeviceRect(logical, s));
        return;
    }
    // With equal ratios, the logical rectangle maps to the same device rectangle in both images.
    const QRect r = DeviceRect(logical, s).toRect();
    // Same 32-bit format: each row is copied with memcpy at 4 bytes a pixel, so r at x 10, width
    // 30 copies 120 bytes a row from byte 40.
    if (frame.format() == picture.format() && frame.depth() == 32) {
        const auto rowBytes = static_cast<std::size_t>(r.width()) * 4;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            std::memcpy(frame.scanLine(y) + r.left() * 4, picture.constScanLine(y) + r.left() * 4, rowBytes);
        }
        return;
    }
    // Other formats are converted by the painter while it copies, still overwriting the frame's
    // pixels.
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(r.topLeft(), picture, r);
}

void CopyRectOnto(QPainter& target, const SkinPicture& picture, const HotSpot& spot, std::int32_t width) {
    // Only the picture's own size bounds the rectangle here; the painter's device clips the rest.
    const QSize size = LayoutSize(picture);
    const QRect r = CopyRect(spot.x, spot.y, width, spot.height, size, size);
    if (r.isEmpty()) return;
    // save and restore return the caller's composition mode after the Source-mode copy.
    target.save();
    target.setCompositionMode(QPainter::CompositionMode_Source);
    const qreal s = picture.devicePixelRatio();
    if (s == 1) {
        target.drawImage(r.topLeft(), picture, r);
    } else {
        target.drawImage(QRectF(r), picture, DeviceRect(r, s));
    }
    target.restore();
}

// A picture's key in the cache: its path made absolute, as the watch names
// changed files.
std::string KeyOf(const std::filesystem::path& skinFolder, std::string_view name) {
    // If making the path absolute fails, the path as given is used; lexically_normal makes
    // spellings such as a/./b and a/b one key.
    std::error_code ignored;
    const std::filesystem::path path = SkinFilePath(skinFolder, name);
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return (absolute.empty() ? path : absolute).lexically_normal().native();
}

} // namespace

SkinSize SizeOf(const SkinPicture& picture) {
    return {picture.width(), picture.height()};
}

std::optional<SkinPicture> DecodeSkinPicture(std::string_view bytes) {
    return Decode(bytes);
}

std::optional<SkinPicture> LoadSkinPicture(const std::filesystem::path& skinFolder, std::string_view name) {
    const auto bytes = platform::ReadFile(SkinFilePath(skinFolder, name));
    if (!bytes) return std::nullopt;
    return Decode(*bytes);
}

SkinPictureCache::SkinPictureCache(Reader reader)
    : read_(reader ? std::move(reader) : Reader(platform::ReadFile)),
      watch_(std::make_unique<platform::FileWatch>()) {}

SkinPictureCache::~SkinPictureCache() = default;

int SkinPictureCache::changeDescriptor() const {
    return watch_->descriptor();
}

std::size_t SkinPictureCache::size() const {
    // Entries that remember a missing or undecodable file hold a null picture and are not counted.
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [](const auto& e) { return e.second.picture != nullptr; }));
}

bool SkinPictureCache::forgetChanged() {
    // Without a usable watch nothing is forgotten here; fetch compares bytes instead.
    if (!watch_->usable()) return false;
    const auto changes = watch_->changes();
    if (changes.all) {
        // True when any entry existed, including those that remember missing files.
        const bool held = !entries_.empty();
        entries_.clear();
        return held;
    }
    bool held = false;
    for (const std::string& file : changes.files)
        held = entries_.erase(file) > 0 || held;
    return held;
}

std::optional<SkinPicture> SkinPictureCache::load(const std::filesystem::path& skinFolder,
                                                  std::string_view name, qreal devicePixelRatio) {
    const std::string key = KeyOf(skinFolder, name);
    // A null keep asks for the whole picture; marking it not-for-page keeps packPagePictures from
    // converting it.
    const auto picture = fetch(key, devicePixelRatio, nullptr);
    markForPage(key, false);
    if (picture == nullptr || picture->whole() == nullptr) return std::nullopt;
    // The QImage copy shares pixels with the cached one until convertTo or a write detaches it.
    SkinPicture whole = *picture->whole();
    // Packed for a page before: as decoded again.
    if (whole.format() != QImage::Format_RGB32) whole.convertTo(QImage::Format_RGB32);
    return whole;
}

std::shared_ptr<const PagePicture> SkinPictureCache::loadForPage(const std::filesystem::path& skinFolder,
                                                                 std::string_view name,
                                                                 qreal devicePixelRatio,
                                                                 const std::vector<QRect>* keep) {
    const std::string key = KeyOf(skinFolder, name);
    auto picture = fetch(key, devicePixelRatio, keep);
    // Marked after fetch, because fetch may have just created the entry.
    markForPage(key, true);
    return picture;
}

void SkinPictureCache::markForPage(const std::string& key, bool forPage) {
    // A key with no entry is ignored.
    if (auto it = entries_.find(key); it != entries_.end()) it->second.forPage = forPage;
}

bool SkinPictureCache::packPagePictures() {
    bool packed = false;
    for (auto& [key, entry] : entries_) {
        // Skipping packed pictures makes each one convert at most once; a page still holding the
        // old shared_ptr keeps its picture.
        if (!entry.forPage || entry.picture == nullptr || entry.picture->isPacked()) continue;
        entry.picture = std::make_shared<const PagePicture>(entry.picture->packed());
        packed = true;
    }
    return packed;
}

std::shared_ptr<const PagePicture> SkinPictureCache::fetch(const std::string& key, qreal devicePixelRatio,
                                                           const std::vector<QRect>* keep) {
    const auto made = [keep](QImage picture) {
        return std::make_shared<const PagePicture>(keep != nullptr ? PagePicture(picture, *keep)
                                                                   : PagePicture(std::move(picture)));
    };
    const auto decode = [&](std::string_view bytes) -> std::shared_ptr<const PagePicture> {
        auto picture = Decode(bytes);
        if (!picture) return nullptr;
        // The ratio is set before made, so PagePicture records it and cuts in device pixels.
        picture->setDevicePixelRatio(devicePixelRatio);
        return made(std::move(*picture));
    };
    // Whether a held picture serves the request, after cutting a whole one
    // when parts are asked for.
    const auto serves = [&](Entry& entry) {
        const PagePicture& held = *entry.picture;
        // A whole request is served only by a held whole picture. For parts, a held whole is cut
        // now and replaces the entry, so the whole picture is let go. A held cut serves only when
        // its rectangles equal keep, element by element and in order.
        if (keep == nullptr) return held.whole() != nullptr;
        if (held.whole() != nullptr) {
            entry.picture = made(*held.whole());
            return true;
        }
        return held.kept() == *keep;
    };
    if (watch_->usable()) {
        forgetChanged();
        if (auto it = entries_.find(key); it != entries_.end()) {
            Entry& entry = it->second;
            // A null entry is returned as is: a missing or broken file stays remembered until the
            // watch reports a change.
            if (entry.picture == nullptr || serves(entry)) return entry.picture;
            // Held cut otherwise: decoded again, still watched.
            auto bytes = read_(key);
            entry.picture = bytes ? decode(*bytes) : nullptr;
            return entry.picture;
        }
        // Watched before it is read: a change during the read is not missed.
        if (watch_->watch(key)) {
            auto bytes = read_(key);
            Entry entry;
            if (bytes) entry.picture = decode(*bytes);
            // An entry is stored even when the read or decode fails, and then holds a null
            // picture.
            return entries_.insert_or_assign(key, std::move(entry)).first->second.picture;
        }
    }
    // No watch: the bytes tell whether the file changed. Comparing them costs
    // far less than decoding, and unlike size and time it misses nothing.
    auto bytes = read_(key);
    auto it = entries_.find(key);
    if (!bytes) {
        // Without a watch, a file that cannot be read is not remembered; its entry is dropped.
        if (it != entries_.end()) entries_.erase(it);
        return nullptr;
    }
    // Equal bytes skip decoding; serves may still cut a held whole picture and store the cut in
    // place.
    if (it != entries_.end() && it->second.bytes == *bytes && serves(it->second)) return it->second.picture;
    auto picture = decode(*bytes);
    if (picture == nullptr) {
        if (it != entries_.end()) entries_.erase(it);
        return nullptr;
    }
    // The bytes are kept for the next comparison; forPage starts false and is set by the caller.
    entries_.insert_or_assign(key, Entry{picture, std::move(*bytes), false});
    return picture;
}

void CopyHotSpot(QImage& frame, const SkinPicture& picture, const HotSpot& spot) {
    CopyRectOnto(frame, picture, spot, spot.width);
}

// The width-taking overloads copy a rectangle of another width from the spot's own corner and
// height.
void CopyHotSpot(QImage& frame, const SkinPicture& picture, const HotSpot& spot, std::int32_t width) {
    CopyRectOnto(frame, picture, spot, width);
}

void CopyHotSpot(QPainter& target, const SkinPicture& picture, const HotSpot& spot) {
    CopyRectOnto(target, picture, spot, spot.width);
}

void CopyHotSpot(QPainter& target, const SkinPicture& picture, const HotSpot& spot, std::int32_t width) {
    CopyRectOnto(target, picture, spot, width);
}

void PresentFrame(QPainter& window, const QImage& frame, SkinSize size) {
    // Clipped to the frame's layout size, so a size larger than the frame shows only the frame.
    const QRect r = QRect(0, 0, size.width, size.height).intersected(QRect(QPoint(0, 0), LayoutSize(frame)));
    if (r.isEmpty()) return;
    const qreal s = frame.devicePixelRatio();
    if (s == 1) {
        window.drawImage(QPoint(0, 0), frame, r);
    } else {
        window.drawImage(QRectF(r), frame, DeviceRect(r, s));
    }
}

std::optional<SkinPicture> LoadForRatio(SkinPictureCache* cache, const std::filesystem::path& skinFolder,
                                        std::string_view name, qreal ratio) {
    const auto load = [&](std::string_view file, qreal s) {
        return cache != nullptr ? cache->load(skinFolder, file, s) : [&] {
            auto picture = LoadSkinPicture(skinFolder, file);
            if (picture) picture->setDevicePixelRatio(s);
            return picture;
        }();
    };
    // The plain picture is always loaded first at ratio 1; without it, nothing is returned
    // whatever the ratio.
    auto plain = load(name, 1);
    if (ratio <= 1 || !plain) return plain;
    auto dense = load(ScaledPictureName(name, 2), 2);
    // Accepted only at exactly twice the size each way: plain 800 x 640 needs a dense 1600 x 1280,
    // otherwise plain is returned even though the dense one was loaded.
    if (dense && dense->size() == plain->size() * 2) return dense;
    return plain;
}

} // namespace tq580
