// The program runtime's own rules: parts come up in the order added, a part
// that refuses ends the start there, a later batch comes up after the first,
// everything started goes down last first; a stop signal reaches the program
// on its loop.
#include "runtime/poll_loop.h"
#include "runtime/program_runtime.h"
#include "tests/common/scripted_prompts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace tq580 {
namespace {

using namespace std::chrono_literals;

class ProgramRuntimeTest : public ::testing::Test {
  protected:
    ProgramRuntime::Part part(const std::string& name, bool starts = true) {
        return {name,
                [this, name, starts] {
                    log.push_back("start " + name);
                    return starts;
                },
                [this, name] { log.push_back("stop " + name); }};
    }

    test::ScriptedPrompts prompts;
    Controller controller{ProgramFiles::Portable("/nonexistent"), ControllerParts{}, prompts};
    PollLoop loop;
    std::vector<std::string> log;
};

TEST_F(ProgramRuntimeTest, PartsStartInOrderInBatchesAndStopLastFirst) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, bool>> first, second; // the parts, and whether each starts
        bool firstStarts, secondStarts;
        std::vector<std::string> log; // starts, then the stops of stop()
    };
    const Case cases[] = {
        {"all start, the later batch after the first",
         {{"lock", true}, {"signals", true}},
         {{"bus", true}},
         true,
         true,
         {"start lock", "start signals", "start bus", "stop bus", "stop signals", "stop lock"}},
        {"a refusal ends the start; what came before goes down, what follows never came up",
         {{"lock", true}, {"session", false}, {"bus", true}},
         {},
         false,
         true,
         {"start lock", "start session", "stop lock"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        {
            ProgramRuntime runtime(loop, controller, {});
            for (const auto& [name, starts] : c.first)
                runtime.add(part(name, starts));
            EXPECT_EQ(runtime.start(), c.firstStarts);
            if (c.firstStarts) {
                for (const auto& [name, starts] : c.second)
                    runtime.add(part(name, starts));
                EXPECT_EQ(runtime.start(), c.secondStarts);
            }
            runtime.stop();
            runtime.stop(); // a second stop does nothing
        }                   // nor does the destructor after it
        EXPECT_EQ(log, c.log);
    }
}

TEST_F(ProgramRuntimeTest, AStopSignalReachesTheProgramOnItsLoop) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::vector<StopReason> stops;
        RuntimeHooks hooks;
        hooks.stop = [&](StopReason why) {
            stops.push_back(why);
            loop.quit(0);
        };
        ProgramRuntime runtime(loop, controller, hooks);
        runtime.add(runtime.stopSignals());
        ASSERT_TRUE(runtime.start());
        ASSERT_EQ(::raise(signal), 0);
        auto bound = loop.after(5s, [&] { loop.quit(-1); });
        EXPECT_EQ(loop.run(), 0);
        EXPECT_EQ(stops, std::vector<StopReason>{StopReason::Signal});
    }
}

} // namespace
} // namespace tq580
