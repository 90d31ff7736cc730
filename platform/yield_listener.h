#pragma once
// The hand-over socket's side of the headless service. A start of the window
// while `tq580ctl run` holds the session's instance lock asks it to step
// aside: the service answers, lets go of the mouse and ends, and the window
// takes the lock and the mouse.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace tq580::platform {

// The words on the hand-over socket. A later start sends kShowRequest; the
// window answers kShowAnswer and shows itself; the headless service answers
// kYieldAnswer and ends.
inline constexpr std::string_view kShowRequest = "show\n";
inline constexpr std::string_view kShowAnswer = "shown\n";
inline constexpr std::string_view kYieldAnswer = "yield\n";
// A second line a start may add to kShowRequest: its xdg-activation token.
inline constexpr std::string_view kActivationTokenPrefix = "activation-token ";

class YieldListener {
  public:
    // Listens on `socketPath` (a stale socket there is replaced: the caller
    // holds the instance lock). `yield` runs once, on the listener's thread,
    // after a request of this user's has been answered; requests of other
    // users, and other words, are closed unanswered. Nothing, with `error`
    // set, when the socket cannot be made.
    static std::unique_ptr<YieldListener> Start(const std::string& socketPath, std::function<void()> yield,
                                                std::string& error);
    ~YieldListener(); // stops listening and removes the socket

    YieldListener(const YieldListener&) = delete;
    YieldListener& operator=(const YieldListener&) = delete;

  private:
    YieldListener(std::string path, int listenFd, int stopFd, std::function<void()> yield);
    void run();
    bool answer(int peer);

    std::string path_;
    int listenFd_;
    int stopFd_; // an eventfd: readable once the destructor wants the thread gone
    std::function<void()> yield_;
    std::thread thread_;
};

} // namespace tq580::platform
