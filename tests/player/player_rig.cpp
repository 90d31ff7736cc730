/*
 * Builds the test harness for the macro player around a caller's clock. The constructor wires one
 * player context from the rig's own settings, macros, link, report, hand-over and launcher, and
 * marks the link connected through the rig's handle. press decodes a fake input report into the
 * hand-over, bindUserMacro points a button at a user macro slot, and KeyMacro makes key-only
 * records that alternate press and release.
 */
#include "tests/player/player_rig.h"

#include <algorithm>

namespace tq580::test {

PlayerRig::PlayerRig(Clock& clock)
    : handle(clock), context{settings, macros, link, report, handOver, clock, launcher, {}, nullptr} {
    link.featureReportLength.store(8);
    link.writeHandle.store(&handle);
    link.connected.store(1);
    settings.currentProfile.store(1);
}

void PlayerRig::press(std::size_t button, std::uint8_t valueByte) {
    const Bytes input{kInputReportId, ButtonByte(button), valueByte};
    DecodeInputReport(input, settings.macroMode.load(), handOver, {}, answering ? &answer : nullptr);
}

void PlayerRig::answerPresses() {
    answering = true;
    context.answered = &answered;
}

void PlayerRig::bindUserMacro(std::size_t button, int slot, const MacroRecord& record) {
    std::lock_guard lock(macros.mutex);
    macros.userMacros[static_cast<std::size_t>(slot)] = record;
    // The count only grows: slot 4 with a count of 2 gives 5, while a lower slot keeps the count.
    macros.userMacroCount = static_cast<std::int16_t>(std::max<int>(macros.userMacroCount, slot + 1));
    settings.buttonFunction[button].store(kFirstUserMacroCode + slot);
}

MacroRecord KeyMacro(const std::vector<std::uint16_t>& delaysMs, std::uint8_t looping,
                     std::uint16_t loopCount) {
    MacroRecord record;
    record.name = "test";
    record.looping = looping;
    record.loopCount = loopCount;
    record.eventCount = static_cast<std::uint8_t>(delaysMs.size());
    for (std::size_t k = 0; k < delaysMs.size(); ++k) {
        // Each key takes two events, so five delays give keys 4, 4, 5, 5, 6.
        record.events[k] = {static_cast<std::uint8_t>(4 + k / 2), k % 2 == 0 ? kPress : kRelease,
                            delaysMs[k]};
    }
    return record;
}

std::uint8_t ButtonByte(std::size_t button) {
    return static_cast<std::uint8_t>(kButtonEventBase + ButtonHardwareId[button]);
}

} // namespace tq580::test
