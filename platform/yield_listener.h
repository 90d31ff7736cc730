#pragma once
// The hand-over socket of the running program. A later start connects and
// asks for the window: the window answers that it has shown itself; the
// headless service (`tq580ctl run`) answers that it steps aside, lets go of
// the mouse and ends, and the window takes the lock and the mouse.
//
// Peers are served on the listener's own thread, many at once, each with a
// short time to say what it wants: no peer, and no shortage of descriptors,
// can keep it from answering the next, or stop it listening.
#include <atomic>
#include <cstddef>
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
// The longest request a listener takes: kShowRequest and a token line.
inline constexpr std::size_t kMaxHandOverRequest = 1024;

class YieldListener {
  public:
    // Peers served at once; a new one beyond them takes the place of the oldest.
    static constexpr int kMaxPeers = 16;
    // A peer has this long to say what it wants (by default).
    static constexpr int kRequestMs = 1000;

    // What runs for a request: the activation token it carried (may be empty).
    using RequestCallback = std::function<void(const std::string& activationToken)>;

    // The headless service's side: answers kYieldAnswer; `yield` runs once.
    static std::unique_ptr<YieldListener> Start(const std::string& socketPath, std::function<void()> yield,
                                                std::string& error);
    // Listens on `socketPath` (a stale socket there is replaced: the caller
    // holds the instance lock; any other file there is left alone and
    // refused). Each request of this user's is answered with `answer`, then
    // `onRequest` runs on the listener's thread (only for the first request
    // when `once`); requests of other users, and other words, are closed
    // unanswered. Nothing, with `error` set, when the socket cannot be made.
    static std::unique_ptr<YieldListener> Listen(const std::string& socketPath, std::string_view answer,
                                                 bool once, RequestCallback onRequest, std::string& error,
                                                 int requestMs = kRequestMs);
    ~YieldListener(); // stops listening and removes the socket

    YieldListener(const YieldListener&) = delete;
    YieldListener& operator=(const YieldListener&) = delete;

  private:
    YieldListener(std::string path, int listenFd, int stopFd, std::string_view answer, bool once,
                  RequestCallback onRequest, int requestMs);
    void run();

    std::string path_;
    int listenFd_;
    int stopFd_; // an eventfd: readable once the destructor wants the thread gone
    std::string_view answer_;
    bool once_;
    int requestMs_;
    RequestCallback onRequest_;
    std::thread thread_;
};

} // namespace tq580::platform
