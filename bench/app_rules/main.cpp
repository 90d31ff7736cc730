// What the application rules cost a focus change, with 4 rules in config.ini
// (the baseline) against 20 000, the two alternating round by round, each in
// a program folder of its own: the follower with a controller that has no
// mouse (a switch selects and saves the profile), focus changes handed to it
// as a focus watcher would.
//   stay    a focus change to an application whose rule names the profile
//           in use: the rules' part alone (the file is not written);
//   switch  a focus change that switches the profile: the rules' part, the
//           profile read and the save of config.ini (a file of 20 000 rules
//           is some 600 KB to rewrite);
//   saved   a stay just after a switch saved the file: it is read once to
//           tell whether the rules changed (they did not: nothing is parsed);
//   reread  as stay, with the rules read and parsed again first: what every
//           focus change cost while they were read at each one.
// Prints median and p90 of each in microseconds and the ratio of the medians
// (20 000 rules / 4 rules).
//
// Run: bench_app_rules [ROUNDS]   (default 200)
#include "app/profile_follower.h"
#include "bench/common/percentile.h"
#include "platform/file_io.h"
#include "tests/apply/fakes.h"
#include "tests/common/scripted_focus_watcher.h"
#include "tests/common/scripted_prompts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tq580;
using Clock = std::chrono::steady_clock;

constexpr const char* kProfile = "K0=1\nK1=2\nK2=3\nK3=15\nK4=16\nK5=5\nK6=4\nK7=13\nDPI_LEVEL=1\n"
                                 "DPI_SET0=4\nDPI_SET_EN0=1\nDPI_SET1=6\nDPI_SET_EN1=1\nDPI_SET2=8\n"
                                 "DPI_SET_EN2=1\nDPI_SET3=10\nDPI_SET_EN3=1\nUSB_SPEED=2\nFIRE_TIME=50\n";

// One program folder: config.ini with `rules` rules, the last four of which
// name the applications the rounds bring to the front.
class Setup {
  public:
    explicit Setup(int rules) {
        std::string pattern = "/tmp/tq580-bench-rules-XXXXXX";
        dir_ = ::mkdtemp(pattern.data());
        std::string text = "[Init]\nCurConfig=1\nVER_SEL=1\n";
        for (int p = 1; p <= 5; ++p)
            text += "[Config" + std::to_string(p) + "]\n" + kProfile;
        text += "[AppProfiles]\n";
        for (int i = 0; i < rules - 4; ++i)
            text += "org.example.application" + std::to_string(i) + "=" + std::to_string(1 + i % 5) + "\n";
        text += "StayA=1\nStayB=1\nToTwo=2\nToThree=3\n";
        std::ofstream(dir_ / "config.ini") << text;

        ControllerParts parts;
        parts.openBus = [](std::string& error) {
            error = "no mouse in this benchmark";
            return std::unique_ptr<HidBus>();
        };
        parts.clock = std::make_unique<SteadyClock>();
        parts.desktop = std::make_unique<test::RecordingDesktop>(std::make_shared<test::CallLog>(), 4, 1);
        controller_ = std::make_unique<Controller>(ProgramFiles::Portable(dir_), std::move(parts), prompts_);
        if (!controller_->profiles().loadSettings().done()) std::abort();
        follower_ = std::make_unique<ProfileFollower>(
            *controller_, std::make_unique<test::ScriptedFocusWatcher>(focus_),
            [this](std::int32_t, const std::string&, const ApplyResult&) { ++switches_; });
    }
    ~Setup() {
        follower_.reset();
        controller_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;

    // Microseconds the follower took over one focus change to `app`.
    double focus(const std::string& app, bool rereadFirst = false) {
        focus_.push_back(FocusedApp{{app}});
        const auto start = Clock::now();
        if (rereadFirst) follower_->reloadRules();
        follower_->readable();
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
    int switches() const { return switches_; }

  private:
    fs::path dir_;
    test::ScriptedPrompts prompts_;
    std::unique_ptr<Controller> controller_;
    std::deque<FocusedApp> focus_;
    std::unique_ptr<ProfileFollower> follower_;
    int switches_ = 0;
};

struct Samples {
    std::vector<double> stay, switched, afterSave, reread;
};

void Print(const char* what, const std::vector<double>& few, const std::vector<double>& many) {
    const double fewMedian = bench::Percentile(few, 0.5), manyMedian = bench::Percentile(many, 0.5);
    std::printf("%-7s     4 rules: median %9.1f us  p90 %9.1f us | 20000 rules: median %9.1f us  p90 %9.1f us"
                " | ratio %.2f\n",
                what, fewMedian, bench::Percentile(few, 0.9), manyMedian, bench::Percentile(many, 0.9),
                manyMedian / fewMedian);
}

} // namespace

int main(int argc, char** argv) {
    platform::UseSystemFileStore();
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    Setup few(4), many(20000);
    Samples a, b;
    // Each round, on both: two stays (to the profile in use), a switch to 2
    // and one back to 1, a stay just after that save (the file changed: read
    // once to see whether the rules did), a stay with the rules read and
    // parsed again first, and a stay.
    auto round = [](Setup& s, Samples& out) {
        out.stay.push_back(s.focus("StayA"));
        out.stay.push_back(s.focus("StayB"));
        out.switched.push_back(s.focus("ToTwo"));
        out.switched.push_back(s.focus("StayA")); // back to 1: the file read once, the rules kept
        out.afterSave.push_back(s.focus("StayB"));
        out.reread.push_back(s.focus("StayA", true));
        out.stay.push_back(s.focus("StayB"));
    };
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            round(few, a);
            round(many, b);
        } else {
            round(many, b);
            round(few, a);
        }
    }
    std::printf("bench_app_rules: %d rounds; switches made: %d and %d\n", rounds, few.switches(),
                many.switches());
    Print("stay", a.stay, b.stay);
    Print("switch", a.switched, b.switched);
    Print("saved", a.afterSave, b.afterSave);
    Print("reread", a.reread, b.reread);
    return 0;
}
