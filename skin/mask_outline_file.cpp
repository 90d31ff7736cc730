/*
 * Writes and reads a text file caching a mask's rectangle outline beside the mask picture.
 * FormatMaskOutline writes a header of magic, picture byte count and hash, rule version and
 * threshold, and size, then one "x y w h" line per rectangle. ParseMaskOutline accepts a file only
 * when every header field matches the given picture bytes and the current rule, every number is a
 * plain decimal within limits, and the rectangles form the banding the rule builds. Any mismatch
 * gives nullopt.
 */
#include "skin/mask_outline_file.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace tq580 {
namespace {

// The magic text must be the exact first line of the file.
constexpr std::string_view kMagic = "tq580-outline 1";

// Reads the file line by line; every field is a plain decimal (no sign, no
// leading zero, no spaces beyond the single ones between fields).
class Lines {
  public:
    explicit Lines(std::string_view text) : rest_(text) {}

    bool atEnd() const { return rest_.empty(); }

    std::optional<std::string_view> next() {
        const std::size_t end = rest_.find('\n');
        // A file must end with '\n'. Text after the last newline is not returned as a line, and
        // atEnd stays false, which the parser rejects.
        if (end == std::string_view::npos) return std::nullopt; // a truncated last line
        const std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return line;
    }

  private:
    std::string_view rest_;
};

std::optional<std::string_view> Field(std::string_view& line) {
    if (line.empty()) return std::nullopt;
    const std::size_t end = line.find(' ');
    const std::string_view field = line.substr(0, end);
    // A leading space or two spaces in a row make an empty field, which is rejected.
    if (field.empty()) return std::nullopt;
    line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
    if (end != std::string_view::npos && line.empty()) return std::nullopt; // a trailing space
    return field;
}

template <typename Int> std::optional<Int> Number(std::string_view field) {
    if (field.empty() || field.front() < '0' || field.front() > '9') return std::nullopt;
    // Rejects a sign, any non-digit start, and leading zeros such as "07", so each value has
    // exactly one spelling. from_chars reports an error for values too large for Int.
    if (field.size() > 1 && field.front() == '0') return std::nullopt;
    Int value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

// "<word> <n>..." with exactly N numbers after the word.
template <std::size_t N>
std::optional<std::array<std::uint64_t, N>> Record(Lines& lines, std::string_view word) {
    auto line = lines.next();
    if (!line) return std::nullopt;
    const auto first = Field(*line);
    if (!first || *first != word) return std::nullopt;
    std::array<std::uint64_t, N> values{};
    for (auto& v : values) {
        const auto field = Field(*line);
        if (!field) return std::nullopt;
        const auto n = Number<std::uint64_t>(*field);
        if (!n) return std::nullopt;
        v = *n;
    }
    // Extra fields after the N numbers reject the line.
    if (!line->empty()) return std::nullopt;
    return values;
}

std::string Hex16(std::uint64_t v) {
    char text[17];
    // Always 16 lowercase, zero-padded hex digits. Because the parser compares text, uppercase
    // digits in a file fail.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// The rectangles of one band: sharing top and height, left to right with a
// gap between each two.
struct Band {
    std::int32_t top = 0;
    std::int32_t height = 0;
    std::size_t first = 0; // index of its first rectangle
    std::size_t count = 0;
};

// Two bands match when their rectangles share every x and width in the same order.
bool SameRuns(const std::vector<MaskRect>& rects, const Band& a, const Band& b) {
    if (a.count != b.count) return false;
    for (std::size_t i = 0; i < a.count; ++i) {
        const MaskRect& p = rects[a.first + i];
        const MaskRect& q = rects[b.first + i];
        if (p.x != q.x || p.width != q.width) return false;
    }
    return true;
}

// True when the rectangles are what the rule's band builder gives.
bool IsRuleBanding(const std::vector<MaskRect>& rects, SkinSize size) {
    Band previous;
    Band band;
    bool any = false;
    // The loop runs one step past the end so that the last band is also compared with the one
    // before it. An empty list passes.
    for (std::size_t i = 0; i <= rects.size(); ++i) {
        const bool last = i == rects.size();
        if (!last) {
            const MaskRect& r = rects[i];
            // The sums stay in range: each value is below 2^31 and the sides
            // were checked against the picture's.
            if (r.width <= 0 || r.height <= 0 || r.x < 0 || r.y < 0 ||
                std::int64_t{r.x} + r.width > size.width || std::int64_t{r.y} + r.height > size.height)
                return false;
            if (any && r.y == band.top) {
                const MaskRect& left = rects[i - 1];
                // Within a band every rectangle keeps the band's height and starts strictly right
                // of the previous one's right edge, so touching rectangles fail.
                if (r.height != band.height || r.x <= left.x + left.width) return false;
                ++band.count;
                continue;
            }
        }
        if (any) {
            // The band just finished against the one before it.
            if (previous.count > 0) {
                // Bands go down the picture without overlap. A band directly below an identical
                // band would have been merged by the builder, so it fails too.
                if (band.top < previous.top + previous.height) return false;
                if (band.top == previous.top + previous.height && SameRuns(rects, previous, band))
                    return false;
            }
            previous = band;
        }
        if (last) break;
        band = {rects[i].y, rects[i].height, i, 1};
        any = true;
    }
    return true;
}

} // namespace

std::string MaskOutlineName(std::string_view maskName) {
    // The extension is stripped only when its dot follows the last slash. For example,
    // "dir.v2/mask" gives "dir.v2/mask.outline" and "/menu_mask.jpg" gives "/menu_mask.outline".
    const std::size_t slash = maskName.rfind('/');
    const std::size_t dot = maskName.rfind('.');
    const bool hasExtension =
        dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    return std::string(hasExtension ? maskName.substr(0, dot) : maskName) + ".outline";
}

std::uint64_t MaskBytesHash(std::string_view bytes) {
    // For each byte: xor the byte in, then multiply, with wrap-around in 64 bits.
    std::uint64_t hash = 14695981039346656037u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211u;
    }
    return hash;
}

std::string FormatMaskOutline(std::string_view maskBytes, SkinSize size, const std::vector<MaskRect>& rects) {
    std::string text(kMagic);
    text += "\npicture " + std::to_string(maskBytes.size()) + " " + Hex16(MaskBytesHash(maskBytes));
    text += "\nrule " + std::to_string(kMaskRuleVersion) + " " + std::to_string(kMaskThreshold);
    text += "\nsize " + std::to_string(size.width) + " " + std::to_string(size.height);
    // Every line, the last rectangle's included, ends with '\n', as Lines requires.
    text += "\nrects " + std::to_string(rects.size()) + "\n";
    for (const MaskRect& r : rects)
        text += std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
                std::to_string(r.height) + "\n";
    return text;
}

std::optional<StoredMaskOutline> ParseMaskOutline(std::string_view fileBytes, std::string_view maskBytes,
                                                  const MaskOutlineLimits& limits) {
    Lines lines(fileBytes);
    if (lines.next() != kMagic) return std::nullopt;

    // The picture: its size, then its hash (hex, the one field that is not decimal).
    auto line = lines.next();
    if (!line) return std::nullopt;
    if (Field(*line) != std::string_view("picture")) return std::nullopt;
    const auto byteCount = Field(*line);
    const auto hash = Field(*line);
    if (!byteCount || !hash || !line->empty() || hash->size() != 16) return std::nullopt;
    // A missing or malformed count compares unequal to the size and is rejected. Together with the
    // hash, this ties the file to these exact picture bytes.
    if (Number<std::uint64_t>(*byteCount) != maskBytes.size()) return std::nullopt;
    if (*hash != Hex16(MaskBytesHash(maskBytes))) return std::nullopt;

    const auto rule = Record<2>(lines, "rule");
    // A file made under another rule version or threshold is rejected rather than reused.
    if (!rule || (*rule)[0] != static_cast<std::uint64_t>(kMaskRuleVersion) || (*rule)[1] != kMaskThreshold)
        return std::nullopt;

    const auto size = Record<2>(lines, "size");
    const auto maxSide = static_cast<std::uint64_t>(limits.maxSide);
    // Sides of 0 or above maxSide fail. This also keeps both sides within int32 for the casts
    // below.
    if (!size || (*size)[0] == 0 || (*size)[1] == 0 || (*size)[0] > maxSide || (*size)[1] > maxSide)
        return std::nullopt;
    StoredMaskOutline out;
    out.size = {static_cast<std::int32_t>((*size)[0]), static_cast<std::int32_t>((*size)[1])};

    const auto count = Record<1>(lines, "rects");
    // Each rectangle takes at least 8 bytes ("0 0 1 1\n"): a count the file
    // cannot hold reserves nothing.
    if (!count || (*count)[0] > limits.maxRects || (*count)[0] > fileBytes.size() / 8) return std::nullopt;
    out.rects.reserve(static_cast<std::size_t>((*count)[0]));
    for (std::uint64_t i = 0; i < (*count)[0]; ++i) {
        line = lines.next();
        if (!line) return std::nullopt;
        std::int32_t v[4];
        for (auto& value : v) {
            const auto field = Field(*line);
            if (!field) return std::nullopt;
            const auto n = Number<std::int32_t>(*field);
            // Each value must fit in int32 and be at most maxSide.
            if (!n || *n > limits.maxSide) return std::nullopt;
            value = *n;
        }
        if (!line->empty()) return std::nullopt;
        out.rects.push_back({v[0], v[1], v[2], v[3]});
    }
    // Trailing lines after the declared count, or rectangles the band builder would not produce,
    // reject the whole file.
    if (!lines.atEnd() || !IsRuleBanding(out.rects, out.size)) return std::nullopt;
    return out;
}

} // namespace tq580
