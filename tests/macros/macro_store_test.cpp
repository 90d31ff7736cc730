/*
 * Checks the in-memory macro store: that it starts zeroed, that names are cut to 19 UTF-16 units,
 * that function codes map to user or const slots, and that copies are taken under the store's
 * mutex.
 */
#include "macros/macro_store.h"
#include "macros/utf16.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace tq580 {
namespace {

TEST(MacroStore, StartsAllZero) {
    MacroStore store;
    EXPECT_EQ(store.userMacroCount, 0);
    EXPECT_EQ(store.constMacroCount, 0);
    EXPECT_EQ(store.currentMacro, 0);
    for (const MacroRecord& r : store.userMacros) {
        EXPECT_EQ(r, MacroRecord{});
        // A default record starts with loop count 0, not 1.
        EXPECT_EQ(r.loopCount, 0);
    }
}

struct NameCase {
    const char* label;
    std::string input;
    std::string expected;
};

TEST(MacroName, IsCutToNineteenUtf16Units) {
    const std::string nineteen(19, 'x');
    // 二 is one UTF-16 unit (3 UTF-8 bytes); U+1F600 is a surrogate pair (4 bytes).
    std::string chinese20;
    for (int i = 0; i < 20; ++i)
        chinese20 += "二";
    std::string chinese19;
    for (int i = 0; i < 19; ++i)
        chinese19 += "二";
    // The limit counts UTF-16 units, not bytes, so twenty CJK characters are cut to nineteen. An
    // emoji needs two units and is dropped whole when only one unit is left; it is never split. An
    // embedded NUL ends the name, and an invalid byte becomes the replacement character EF BF BD.
    const NameCase cases[] = {
        {"short", "Ab", "Ab"},
        {"exactly 19", nineteen, nineteen},
        {"25 ASCII", std::string(25, 'y'), std::string(19, 'y')},
        {"20 Chinese", chinese20, chinese19},
        {"pair that does not fit", std::string(18, 'a') + "\xF0\x9F\x98\x80", std::string(18, 'a')},
        {"pair that fits", std::string(17, 'a') + "\xF0\x9F\x98\x80",
         std::string(17, 'a') + "\xF0\x9F\x98\x80"},
        {"embedded NUL", std::string("ab\0cd", 5), "ab"},
        {"invalid byte",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FitMacroName(c.input), c.expected);
        EXPECT_LE(Utf8ToUtf16(FitMacroName(c.input)).size(), static_cast<std::size_t>(kMaxNameUnits));
        MacroRecord r;
        // SetMacroName must store the same cut that FitMacroName returns.
        SetMacroName(r, c.input);
        EXPECT_EQ(r.name, c.expected);
    }
}

TEST(MacroBinding, MapsFunctionCodesToSlots) {
    struct Case {
        int code;
        bool plays;
        MacroKind kind;
        int slot;
    };
    // Codes 41 to 52 map to user slots 0 to 11, and codes 31 to 38 map to const slots 0 to 7; the
    // neighbouring codes 30, 39, 40 and 53 map to nothing.
    const Case cases[] = {
        {41, true, MacroKind::User, 0},
        {52, true, MacroKind::User, 11},
        {31, true, MacroKind::Const, 0},
        {38, true, MacroKind::Const, 7},
        {30, false, {}, 0},
        {39, false, {}, 0},
        {40, false, {}, 0},
        {53, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto binding = MacroBindingForFunction(c.code);
        ASSERT_EQ(binding.has_value(), c.plays);
        if (c.plays) {
            EXPECT_EQ(binding->kind, c.kind);
            EXPECT_EQ(binding->slot, c.slot);
        }
    }
}

TEST(MacroSnapshot, CopiesTheBoundSlotEvenBeyondTheCount) {
    MacroStore store;
    store.userMacroCount = 3;
    store.userMacros[4].eventCount = 2;
    store.userMacros[4].events[1] = {5, kRelease, 77};
    store.constMacros[7].looping = 1;

    // Code 45 maps to user slot 4, which lies beyond the count of 3, and the snapshot still copies
    // it.
    const auto user = SnapshotMacroForFunction(store, 45);
    ASSERT_TRUE(user);
    EXPECT_EQ(*user, store.userMacros[4]);
    const auto constant = SnapshotMacroForFunction(store, 38);
    ASSERT_TRUE(constant);
    EXPECT_EQ(constant->looping, 1);
    EXPECT_FALSE(SnapshotMacroForFunction(store, 24));
    // An index outside the slots, 13 or -1, gives a default record.
    EXPECT_EQ(SnapshotUserMacro(store, 13), MacroRecord{});
    EXPECT_EQ(SnapshotConstMacro(store, -1), MacroRecord{});
}

// A reader copying under the lock while the writer rewrites whole records
// never sees a record half old, half new.
TEST(MacroSnapshot, NeverSeesAHalfWrittenRecord) {
    MacroStore store;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; round < 2000; ++round) {
            MacroRecord next;
            next.eventCount = static_cast<std::uint8_t>(round % 200);
            // Every event carries its record's event count as code and delay, so a copy that mixes
            // two writes has an event whose code differs from the count.
            for (MacroEvent& e : next.events)
                e = {next.eventCount, kPress, next.eventCount};
            // The writer assigns the whole record while holding the mutex that SnapshotUserMacro
            // must also hold while copying.
            std::lock_guard lock(store.mutex);
            store.userMacros[0] = next;
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        const MacroRecord copy = SnapshotUserMacro(store, 0);
        for (const MacroEvent& e : copy.events)
            torn += e.code != copy.eventCount;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
} // namespace tq580
