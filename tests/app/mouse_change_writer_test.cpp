// The writer of what mouse buttons change: a request never waits for a save,
// requests made during a save merge into one more save of each field's
// latest value, and stopping saves what is pending.
#include "app/mouse_change_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

namespace tq580::test {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);

TEST(MouseChangeWriterTest, RequestsDuringABlockedSaveReturnAtOnceAndMergeIntoTheLatest) {
    std::mutex mutex;
    std::vector<MouseChange> saved;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool first = true;
    MouseChangeWriter writer([&](const MouseChange& change) {
        bool blocking = false;
        {
            std::lock_guard lock(mutex);
            saved.push_back(change);
            blocking = std::exchange(first, false);
        }
        if (blocking) {
            entered.set_value();
            released.wait(); // the file's lock held by someone else
        }
    });
    using enum MouseSettingChange;
    writer.request({DpiLevel, 2, 1});
    entered.get_future().wait();

    auto requests = std::async(std::launch::async, [&] {
        writer.request({DpiLevel, 2, 2});
        writer.request({UsbSpeed, 2, 3});
        writer.request({DpiLevel, 2, 3});
    });
    EXPECT_EQ(requests.wait_for(kPatience), std::future_status::ready) << "a request waited for the save";
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(saved.size(), 1u) << "the first save still waits";
    }
    release.set_value();
    writer.stop();
    writer.request({DpiLevel, 2, 0}); // after stop: dropped
    const std::vector<MouseChange> expected{{DpiLevel, 2, 1}, {UsbSpeed, 2, 3}, {DpiLevel, 2, 3}};
    EXPECT_EQ(saved, expected);
}

TEST(MouseChangeWriterTest, StoppingSavesWhatIsPending) {
    std::vector<MouseChange> saved;
    {
        MouseChangeWriter writer([&](const MouseChange& change) { saved.push_back(change); });
        writer.request({MouseSettingChange::UsbSpeed, 4, 1});
    } // destroyed: stop()
    EXPECT_EQ(saved, (std::vector<MouseChange>{{MouseSettingChange::UsbSpeed, 4, 1}}));
}

} // namespace
} // namespace tq580::test
