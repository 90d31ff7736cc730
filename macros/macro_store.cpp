/*
 * Fits macro names to the file's 19-unit limit, copies single records under the store's mutex, and
 * maps button function codes to the slot they play.
 */
#include "macros/macro_store.h"

#include "macros/utf16.h"

namespace tq580 {

std::string FitMacroName(std::string_view text) {
    // Only the text before the first NUL counts.
    std::u16string units = Utf8ToUtf16(text.substr(0, text.find('\0')));
    if (units.size() > static_cast<std::size_t>(kMaxNameUnits)) {
        units.resize(static_cast<std::size_t>(kMaxNameUnits));
        // A high surrogate left without its partner would turn into U+FFFD.
        const char16_t last = units.back();
        // 18 units plus an emoji's surrogate pair make 20; cutting to 19 leaves the high
        // surrogate, which is dropped, giving 18.
        if (last >= 0xD800 && last <= 0xDBFF) units.pop_back();
    }
    return Utf16ToUtf8(units);
}

void SetMacroName(MacroRecord& record, std::string_view text) {
    record.name = FitMacroName(text);
}

namespace {

template <std::size_t N>
MacroRecord CopyUnderLock(const MacroStore& store, const std::array<MacroRecord, N>& slots, int slot) {
    // The slot is checked before locking, so a bad slot never takes the mutex.
    if (slot < 0 || static_cast<std::size_t>(slot) >= N) return MacroRecord{};
    std::lock_guard lock(store.mutex);
    return slots[static_cast<std::size_t>(slot)];
}

} // namespace

MacroRecord SnapshotUserMacro(const MacroStore& store, int slot) {
    return CopyUnderLock(store, store.userMacros, slot);
}

MacroRecord SnapshotConstMacro(const MacroStore& store, int slot) {
    return CopyUnderLock(store, store.constMacros, slot);
}

std::optional<MacroBinding> MacroBindingForFunction(int functionCode) {
    // Codes 41-52 reach user slots 0-11 and 31-38 constant slots 0-7; no code plays the blank slot
    // or constant slots 8-12.
    if (functionCode >= 41 && functionCode <= 52) return MacroBinding{MacroKind::User, functionCode - 41};
    if (functionCode >= 31 && functionCode <= 38) return MacroBinding{MacroKind::Const, functionCode - 31};
    return std::nullopt;
}

std::optional<MacroRecord> SnapshotMacroForFunction(const MacroStore& store, int functionCode) {
    const std::optional<MacroBinding> binding = MacroBindingForFunction(functionCode);
    if (!binding) return std::nullopt;
    return binding->kind == MacroKind::User ? SnapshotUserMacro(store, binding->slot)
                                            : SnapshotConstMacro(store, binding->slot);
}

} // namespace tq580
