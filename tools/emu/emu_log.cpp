/*
 * Formats each emulator event as one single-line JSON object. Head writes the opening fields, t_us
 * and event, and leaves the object open; each public builder appends its own fields and the
 * closing brace. Host events choose both the "what" label and the name of their value field from
 * the event kind.
 */
#include "tools/emu/emu_log.h"

namespace tq580::emu {
namespace {

std::string Head(std::int64_t tUs, const char* event) {
    return "{\"t_us\":" + std::to_string(tUs) + ",\"event\":\"" + event + '"';
}

// Click and any other unlisted value fall through to "click" after the switch.
const char* WhatOf(HostEvent::Kind kind) {
    switch (kind) {
    case HostEvent::Kind::KeyDown:
        return "key_down";
    case HostEvent::Kind::KeyUp:
        return "key_up";
    case HostEvent::Kind::ButtonDown:
        return "button_down";
    case HostEvent::Kind::ButtonUp:
        return "button_up";
    case HostEvent::Kind::Consumer:
        return "consumer";
    case HostEvent::Kind::Click:
        break;
    }
    return "click";
}

// Button events name their value "button", Click names it "function", and keyboard and consumer
// events name it "usage".
const char* ValueKeyOf(HostEvent::Kind kind) {
    switch (kind) {
    case HostEvent::Kind::ButtonDown:
    case HostEvent::Kind::ButtonUp:
        return "button";
    case HostEvent::Kind::Click:
        return "function";
    case HostEvent::Kind::KeyDown:
    case HostEvent::Kind::KeyUp:
    case HostEvent::Kind::Consumer:
        break;
    }
    return "usage";
}

} // namespace

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Each byte takes two digits plus a separator, so three characters per byte is an upper bound;
    // {0x07, 0x09} becomes "07 09".
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::string FeatureLogLine(std::int64_t tUs, std::span<const std::uint8_t> report) {
    return Head(tUs, "feature") + ",\"hex\":\"" + HexBytes(report) + "\"}";
}

std::string InputLogLine(std::int64_t tUs, std::span<const std::uint8_t> report) {
    return Head(tUs, "input") + ",\"hex\":\"" + HexBytes(report) + "\"}";
}

std::string HostLogLine(std::int64_t tUs, const HostEvent& event) {
    return Head(tUs, "host") + ",\"what\":\"" + WhatOf(event.kind) + "\",\"" + ValueKeyOf(event.kind) +
           "\":" + std::to_string(event.value) + '}';
}

std::string PlugLogLine(std::int64_t tUs, bool plugged) {
    return Head(tUs, plugged ? "plug" : "unplug") + '}';
}

} // namespace tq580::emu
