#pragma once
// One JSON document built in order (objects, arrays, members), for
// tq580ctl's --json output. Strings go out as UTF-8 with what JSON demands
// escaped; a byte sequence that is not UTF-8 (a macro name from a damaged
// file) becomes U+FFFD, so the document always parses.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tq580::ctl {

class JsonWriter {
  public:
    JsonWriter& beginObject() { return open('{'); }
    JsonWriter& endObject() { return close('}'); }
    JsonWriter& beginArray() { return open('['); }
    JsonWriter& endArray() { return close(']'); }
    // The name of the next member of the object being written.
    JsonWriter& key(std::string_view name) {
        separate();
        quoted(name);
        text_ += ':';
        keyed_ = true;
        return *this;
    }
    JsonWriter& value(std::string_view text) {
        separate();
        quoted(text);
        return *this;
    }
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    JsonWriter& value(bool flag) { return raw(flag ? "true" : "false"); }
    JsonWriter& value(std::int64_t number) { return raw(std::to_string(number)); }
    JsonWriter& value(std::int32_t number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& value(std::uint32_t number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& null() { return raw("null"); }
    template <typename T> JsonWriter& member(std::string_view name, const T& v) { return key(name).value(v); }

    // The document, with a final newline.
    std::string finish() const { return text_ + "\n"; }

  private:
    JsonWriter& raw(const std::string& literal) {
        separate();
        text_ += literal;
        return *this;
    }
    JsonWriter& open(char bracket) {
        separate();
        text_ += bracket;
        first_.push_back(true);
        return *this;
    }
    JsonWriter& close(char bracket) {
        text_ += bracket;
        first_.pop_back();
        return *this;
    }
    // The comma before every element but the first of its container; a
    // member's value follows its key directly.
    void separate() {
        if (keyed_) {
            keyed_ = false;
            return;
        }
        if (first_.empty()) return;
        if (!first_.back()) text_ += ',';
        first_.back() = false;
    }
    // The length of the well-formed UTF-8 sequence at the start of `s`
    // (overlong forms and surrogates are not), 0 when there is none.
    static std::size_t Utf8Length(std::string_view s) {
        const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
        const auto tail = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
        const unsigned char lead = b(0);
        if (lead < 0x80) return 1;
        if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
        if (lead >= 0xE0 && lead <= 0xEF) {
            if (!tail(1) || !tail(2)) return 0;
            if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) >= 0xA0)) return 0;
            return 3;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            if (!tail(1) || !tail(2) || !tail(3)) return 0;
            if ((lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) >= 0x90)) return 0;
            return 4;
        }
        return 0;
    }
    void quoted(std::string_view s) {
        static constexpr char kHex[] = "0123456789abcdef";
        text_ += '"';
        while (!s.empty()) {
            const char c = s.front();
            const auto u = static_cast<unsigned char>(c);
            const std::size_t length = Utf8Length(s);
            if (length == 0) {
                text_ += "\xEF\xBF\xBD";
                s.remove_prefix(1);
                continue;
            }
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += c;
            } else if (u < 0x20) {
                text_ += "\\u00";
                text_ += kHex[u >> 4];
                text_ += kHex[u & 15];
            } else {
                text_.append(s.substr(0, length));
            }
            s.remove_prefix(length);
        }
        text_ += '"';
    }

    std::string text_;
    std::vector<bool> first_;
    bool keyed_ = false;
};

} // namespace tq580::ctl
