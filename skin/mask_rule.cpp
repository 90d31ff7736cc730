/*
 * Turns a mask picture into the rectangles of its kept pixels, scanning row by row. Each row is
 * split into runs of kept pixels. BandBuilder holds the current band and makes it taller while the
 * next row has exactly the same runs. It emits the band as one rectangle per run when a different
 * row arrives or when flush is called. The three entry points differ only in how they read pixels
 * and whether a rectangle limit applies, and each must flush once after the last row or the final
 * band is lost.
 */
#include "skin/mask_rule.h"

#include <algorithm>
#include <cstdint>

namespace tq580 {
namespace {

// A half-open span of kept pixels within one row, covering pixels begin through end - 1.
struct Run {
    std::int32_t begin = 0; // first kept pixel
    std::int32_t end = 0;   // one past the last
    friend bool operator==(const Run&, const Run&) = default;
};

// Collects the kept runs of each row and merges identical consecutive rows
// into one band of rectangles.
class BandBuilder {
  public:
    // Writes straight into the caller's vector, which must outlive the builder; the default limit
    // of SIZE_MAX leaves the output unbounded.
    explicit BandBuilder(std::vector<MaskRect>& out, std::size_t maxRects = SIZE_MAX)
        : out_(out), maxRects_(maxRects) {}

    bool tooMany() const { return tooMany_; }
    // Around every kept pixel fed so far (also past the limit).
    MaskRect bounds() const {
        // Nothing has been kept while right_ is not past left_, and both start at 0.
        if (right_ <= left_) return {};
        return {left_, top_, right_ - left_, bottom_ - top_};
    }

    // Feeds row y's pixels: cut(x) tells whether pixel x is cut away.
    template <typename CutAt> void addRow(std::int32_t y, std::int32_t width, CutAt&& cut) {
        row_.clear();
        std::int32_t x = 0;
        // Alternates between skipping cut pixels and collecting kept ones: a row of width 6 cut at
        // x 0 and 3 gives the runs [1,3) and [4,6).
        while (x < width) {
            while (x < width && cut(x))
                ++x;
            const std::int32_t begin = x;
            while (x < width && !cut(x))
                ++x;
            if (x > begin) row_.push_back({begin, x});
        }
        if (!row_.empty()) {
            // The first row with kept pixels seeds the box, so the zero start values never widen
            // it.
            if (right_ <= left_) {
                left_ = row_.front().begin;
                right_ = row_.back().end;
                top_ = y;
            }
            left_ = std::min(left_, row_.front().begin);
            right_ = std::max(right_, row_.back().end);
            bottom_ = y + 1;
        }
        // When the runs match the band so far, empty rows included, the band grows one row taller
        // instead of starting anew. Rows 4 and 5, both with run [2,7), become the single rectangle
        // x 2, y 4, width 5, height 2.
        if (bandHeight_ > 0 && row_ == band_) {
            ++bandHeight_;
            return;
        }
        flush();
        band_.swap(row_);
        bandTop_ = y;
        bandHeight_ = 1;
    }

    void flush() {
        // Once a band would push the output past the limit, everything is dropped and tooMany_
        // stays set, so later bands add nothing. With a limit of 3, two rectangles kept and a band
        // of two, 4 > 3 trips it; the bounds keep growing regardless.
        if (out_.size() + band_.size() > maxRects_) {
            tooMany_ = true;
            out_.clear();
            out_.shrink_to_fit();
        }
        if (!tooMany_) {
            for (const Run& run : band_)
                out_.push_back({run.begin, bandTop_, run.end - run.begin, bandHeight_});
        }
        band_.clear();
        bandHeight_ = 0;
    }

  private:
    std::vector<MaskRect>& out_;
    std::size_t maxRects_;
    bool tooMany_ = false;
    std::int32_t left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
    std::vector<Run> band_;
    std::vector<Run> row_;
    std::int32_t bandTop_ = 0;
    std::int32_t bandHeight_ = 0;
};

} // namespace

std::vector<MaskRect> KeptMaskRects(std::int32_t width, std::int32_t height,
                                    const std::function<Rgb(std::int32_t x, std::int32_t y)>& rgbAt) {
    std::vector<MaskRect> rects;
    if (width <= 0 || height <= 0 || !rgbAt) return rects;
    BandBuilder builder(rects);
    for (std::int32_t y = 0; y < height; ++y) {
        builder.addRow(y, width, [&](std::int32_t x) {
            const Rgb c = rgbAt(x, y);
            return IsCutPixel(c.r, c.g, c.b);
        });
    }
    // Emits the band still open after the last row.
    builder.flush();
    return rects;
}

namespace {

void FeedRows(BandBuilder& builder, std::int32_t width, std::int32_t height,
              const std::function<const std::uint32_t*(std::int32_t y)>& rowAt) {
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint32_t* row = rowAt(y);
        // A null row has no cut pixel, so its whole width becomes one kept run.
        if (row == nullptr) {
            builder.addRow(y, width, [](std::int32_t) { return false; });
            continue;
        }
        builder.addRow(y, width, [row](std::int32_t x) {
            // Red comes from bits 16-23, green from 8-15 and blue from 0-7; the top byte is
            // dropped by the casts.
            const std::uint32_t p = row[x];
            return IsCutPixel(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                              static_cast<std::uint8_t>(p));
        });
    }
    builder.flush();
}

} // namespace

std::vector<MaskRect>
KeptMaskRectsFromRows(std::int32_t width, std::int32_t height,
                      const std::function<const std::uint32_t*(std::int32_t y)>& rowAt) {
    std::vector<MaskRect> rects;
    if (width <= 0 || height <= 0 || !rowAt) return rects;
    BandBuilder builder(rects);
    FeedRows(builder, width, height, rowAt);
    return rects;
}

BoundedMaskRects KeptMaskRectsAtMost(std::int32_t width, std::int32_t height,
                                     const std::function<const std::uint32_t*(std::int32_t y)>& rowAt,
                                     std::size_t maxRects) {
    BoundedMaskRects out;
    if (width <= 0 || height <= 0 || !rowAt) return out;
    BandBuilder builder(out.rects, maxRects);
    FeedRows(builder, width, height, rowAt);
    // Read after FeedRows' final flush, so both cover every row.
    out.tooMany = builder.tooMany();
    out.bounds = builder.bounds();
    return out;
}

} // namespace tq580
