// The window's side of the hand-over socket: what it replaces at the socket's
// path, and that neither idle peers nor a shortage of descriptors keep it from
// answering later starts.
#include "app/single_instance.h"
#include "platform/yield_listener.h"

#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tq580 {
namespace {

void EnsureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "hand_over_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Runs the event loop until `done` or 5 s; whether `done`.
template <typename Done> bool ProcessEventsUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(2000);
    }
    return done();
}

void ProcessEventsFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

int Connect(int fd, const std::string& path) {
    const auto address = AddressOf(path);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// Whether the peer at the other end of `fd` has closed it.
bool Closed(int fd) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    return ::poll(&p, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

class HandOverTest : public ::testing::Test {
  protected:
    void SetUp() override { EnsureApplication(); }

    std::unique_ptr<SingleInstance> make() {
        auto instance =
            std::make_unique<SingleInstance>(QString::fromStdString(lock_), QString::fromStdString(socket_));
        QObject::connect(instance.get(), &SingleInstance::showRequested, [this](const QString& token) {
            ++shown_;
            token_ = token;
        });
        return instance;
    }
    // A later start: asks the running one for its window.
    std::optional<SingleInstance::Role> startAgain() {
        return SingleInstance(QString::fromStdString(lock_), QString::fromStdString(socket_)).start();
    }

    test::TempFolder folder_;
    std::string lock_ = (folder_.path() / "instance.lock").string();
    std::string socket_ = (folder_.path() / "instance.sock").string();
    int shown_ = 0;
    QString token_;
};

TEST_F(HandOverTest, OnlyAStaleSocketIsReplacedAnythingElseIsLeftAlone) {
    folder_.write("instance.sock", "not a socket");
    auto refused = make();
    EXPECT_FALSE(refused->start());
    EXPECT_TRUE(refused->error().contains(QStringLiteral("cannot listen"))) << refused->error().toStdString();
    EXPECT_EQ(test::ReadAll(socket_), "not a socket");
    refused.reset();

    ::unlink(socket_.c_str());
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto address = AddressOf(socket_);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale); // as a killed window leaves it
    auto primary = make();
    EXPECT_EQ(primary->start(), SingleInstance::Role::Primary) << primary->error().toStdString();
}

TEST_F(HandOverTest, ShowRequestsWaitForTheWindowAndIdlePeersAreDropped) {
    auto primary = make();
    ASSERT_EQ(primary->start(), SingleInstance::Role::Primary) << primary->error().toStdString();
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(Connect(idle.back(), socket_), 0);
    }
    // A start while the window is still being set up is answered, and the
    // window shows once it is ready, not before, with the start's token.
    SingleInstance early(QString::fromStdString(lock_), QString::fromStdString(socket_));
    early.setActivationToken(QStringLiteral("token_1"));
    EXPECT_EQ(early.start(), SingleInstance::Role::HandedOver);
    ProcessEventsFor(300);
    EXPECT_EQ(shown_, 0);
    primary->setWindowReady();
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(token_, QStringLiteral("token_1"));
    EXPECT_EQ(startAgain(), SingleInstance::Role::HandedOver);
    EXPECT_TRUE(ProcessEventsUntil([&] { return shown_ == 2; }));
    // Peers that never speak are let go.
    EXPECT_TRUE(ProcessEventsUntil([&] { return std::all_of(idle.begin(), idle.end(), Closed); }))
        << "idle peers are held without end";
    for (int fd : idle)
        ::close(fd);
}

TEST_F(HandOverTest, AShortageOfDescriptorsDoesNotEndTheHandOver) {
    auto primary = make();
    ASSERT_EQ(primary->start(), SingleInstance::Role::Primary) << primary->error().toStdString();
    primary->setWindowReady();
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);
    // Every descriptor taken: the window cannot accept the peer for now.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit low = before;
    low.rlim_cur = std::min<rlim_t>(before.rlim_cur, 512);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd; (fd = ::dup(peer)) >= 0;)
        filler.push_back(fd);
    ASSERT_EQ(Connect(peer, socket_), 0);
    ASSERT_EQ(::send(peer, platform::kShowRequest.data(), platform::kShowRequest.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(platform::kShowRequest.size()));
    ProcessEventsFor(300); // time to fail on the shortage
    for (int fd : filler)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &before);

    // Once descriptors are free again the waiting peer is answered, and so
    // is a later start.
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1) << "the waiting peer was never answered";
    char answer[16] = {};
    EXPECT_EQ(std::string(answer, static_cast<std::size_t>(
                                      std::max<ssize_t>(0, ::recv(peer, answer, sizeof answer, 0)))),
              platform::kShowAnswer);
    ::close(peer);
    EXPECT_EQ(startAgain(), SingleInstance::Role::HandedOver);
    EXPECT_TRUE(ProcessEventsUntil([&] { return shown_ == 2; }));
}

} // namespace
} // namespace tq580
