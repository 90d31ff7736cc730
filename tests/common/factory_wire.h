#pragma once
// What an apply of the factory profile puts on the wire: the fifteen feature
// reports in order, each as the leading bytes its command sets (a report is
// 8 bytes on the mouse; the bytes after these are padding the command does
// not set). Written out by hand, not built by the code under test.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tq580::test {

using Bytes = std::vector<std::uint8_t>;

inline const std::vector<Bytes> kFactoryApplyReports = {
    {0x07, 0x10, 0x01, 0x01},                         // SetButtonFunction, button 0 (hardware id 1)
    {0x07, 0x10, 0x02, 0x02},                         // button 1 (id 2)
    {0x07, 0x10, 0x03, 0x03},                         // button 2 (id 3)
    {0x07, 0x10, 0x08, 0x0B},                         // button 3 (id 8)
    {0x07, 0x10, 0x06, 0x0C},                         // button 4 (id 6)
    {0x07, 0x10, 0x05, 0x05},                         // button 5 (id 5)
    {0x07, 0x10, 0x04, 0x04},                         // button 6 (id 4)
    {0x07, 0x10, 0x09, 0x09},                         // button 7 (id 9)
    {0x07, 0x11, 0x00, 0x00},                         // SetWheelStatus 0
    {0x07, 0x09, 0x40, 0x58, 0x0F},                   // SetDpiStep: step 0 active; step 0, DpiCode 5
    {0x07, 0x09, 0x40, 0x79, 0x0F},                   // step 1, DpiCode 7
    {0x07, 0x09, 0x40, 0xBA, 0x0F},                   // step 2, DpiCode 11
    {0x07, 0x09, 0x40, 0xEB, 0x0F},                   // step 3, DpiCode 14
    {0x07, 0x13, 0x7F, 0x10},                         // SetLighting, code 0
    {0x07, 0x12, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00}, // SetFireTime, 50 ms / 8
};

// "07 10 01 01": upper-case hex, as the emulator logs it.
inline std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

inline std::vector<std::string> Hex(const std::vector<Bytes>& reports) {
    std::vector<std::string> out;
    for (const Bytes& r : reports)
        out.push_back(Hex(r));
    return out;
}

// Each hex report cut to the length of the expected one at its index, so that
// a whole sequence compares against a table of leading bytes in one
// EXPECT_EQ; reports beyond the table are kept whole.
inline std::vector<std::string> Prefixes(std::vector<std::string> reports,
                                         const std::vector<std::string>& like) {
    for (std::size_t i = 0; i < reports.size() && i < like.size(); ++i)
        reports[i] = reports[i].substr(0, like[i].size());
    return reports;
}
inline std::vector<std::string> Prefixes(std::vector<std::string> reports, const std::vector<Bytes>& like) {
    return Prefixes(std::move(reports), Hex(like));
}

} // namespace tq580::test
