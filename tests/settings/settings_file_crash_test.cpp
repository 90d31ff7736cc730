// A writer killed at random moments never leaves a torn or mixed settings
// file, and its leftover temporary file is gone after the next write.
#include "settings/settings_file.h"

#include "tests/common/save_loop_sets.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves environ for the program to declare; it is passed to posix_spawn so the writer
// inherits this environment.
extern char** environ;

namespace tq580 {
namespace {

// Counts leftover temporary files beside the settings file, recognised by the ".config.ini." name
// prefix.
int CountTempFiles(const std::filesystem::path& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".config.ini.")) ++count;
    return count;
}

// Starts the writer and returns its pid once it has completed one save.
pid_t StartWriter(const std::filesystem::path& file) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The writer's stdout goes to the pipe, and its first byte there marks the first completed
    // save.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = SAVE_LOOP_PROGRAM;
    std::string argument = file.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed above, so read returns 0 at end of file if the writer exits
    // without writing, instead of blocking forever.
    char byte;
    // Retries only on EINTR; a byte or end of file ends the wait.
    while (pid > 0 && ::read(fds[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    return pid;
}

TEST(CrashSafety, KilledWriterLeavesOneCompleteSettingsSet) {
    test::TempFolder folder;
    auto file = folder.file("config.ini");
    const MouseSettings sets[] = {test::SaveLoopSet(0), test::SaveLoopSet(1)};
    std::string texts[2];
    for (int i = 0; i < 2; ++i) {
        // Each set is saved once to capture its exact file text; the file is left holding the
        // second.
        ASSERT_TRUE(SaveSettings(file, sets[i], 1));
        texts[i] = test::ReadAll(file);
    }
    ASSERT_NE(texts[0], texts[1]);

    // A fixed seed makes the 200 kill delays repeat from run to run.
    std::mt19937 random(580);
    std::uniform_int_distribution<int> pauseUs(0, 3000);
    int seen[2] = {0, 0};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t pid = StartWriter(file);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A writer that exited by itself would show nothing about an interrupted save.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        std::string text = test::ReadAll(file);
        // The file must be whole: exactly one of the two complete texts, never a torn or mixed
        // one.
        ASSERT_TRUE(text == texts[0] || text == texts[1]) << text;
        ++seen[text == texts[0] ? 0 : 1];
        MouseSettings loaded;
        LoadSettings(file, loaded, 1, false, 0);
        ASSERT_TRUE(samePersistedFields(loaded, sets[text == texts[0] ? 0 : 1]));
        ASSERT_LE(CountTempFiles(folder.path()), 1);
    }
    EXPECT_GT(seen[0] + seen[1], 0);
    // The next write must remove any leftover temporary file.
    ASSERT_TRUE(SaveDpiLevel(file, sets[0], 1));
    EXPECT_EQ(CountTempFiles(folder.path()), 0);
}

} // namespace
} // namespace tq580
