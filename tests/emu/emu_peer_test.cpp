// Who may use the emulated mouse: only the user's own server and clients, and
// its log never leads into a file that is not the user's own.
#include "platform/emu/emu_socket.h"
#include "tests/common/emulator_test.h"
#include "tests/common/other_user.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace tq580 {
namespace {

using namespace test;
using EmuPeers = EmulatorTest;

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// Starts the server and waits for it to end on its own (it is expected to
// refuse to start); the exit status and what it printed.
std::pair<int, std::string> RunServerExpectingRefusal(const std::vector<std::string>& args) {
    std::string line = kEmu;
    for (const auto& a : args)
        line += " '" + a + "'";
    return RunShell("timeout 20 " + line);
}

TEST_F(EmuPeers, LogNeverFollowsALinkOrEntersAnotherUsersFile) {
    const fs::path victim = dir_ / "victim.txt";
    std::ofstream(victim) << "precious\n";
    fs::create_symlink(victim, dir_ / "link.jsonl");
    ASSERT_EQ(::mkfifo((dir_ / "fifo.jsonl").c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string log;
        const char* says;
    };
    std::vector<Case> cases = {
        {"symbolic link", (dir_ / "link.jsonl").string(), "symbolic link"},
        {"named pipe", (dir_ / "fifo.jsonl").string(), "not a regular file"},
        {"folder", dir_.string(), "cannot open log"},
    };
    if (const auto other = OtherUserUid()) {
        const fs::path theirs = dir_ / "theirs.jsonl";
        std::ofstream(theirs) << "theirs\n";
        ASSERT_EQ(::chown(theirs.c_str(), *other, *other), 0);
        cases.push_back({"another user's file", theirs.string(), "another user"});
    }
    for (const auto& c : cases) {
        const auto [status, output] = RunServerExpectingRefusal({"--socket", socket_, "--log", c.log});
        EXPECT_EQ(status, 1) << c.name << ": " << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.name << ": " << output;
        EXPECT_FALSE(fs::exists(socket_)) << c.name;
    }
    EXPECT_EQ(ReadAll(victim), "precious\n");
    if (!OtherUserUid()) GTEST_SKIP() << "another user's file: " << test::kNeedsRoot;
}

TEST_F(EmuPeers, NewLogIsPrivate) {
    startServer();
    struct stat st {};
    ASSERT_EQ(::stat(log_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(socket_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// Another user serves a socket where the user expects the emulator: no client
// of the user talks to it.
TEST_F(EmuPeers, ClientsRefuseAServerOfAnotherUser) {
    const auto other = OtherUserUid();
    if (!other) GTEST_SKIP() << test::kNeedsRoot;
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    const sockaddr_un address = AddressOf(socket_);
    OtherUserProcess fake(*other, [&address] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 8) != 0)
            return 3;
        for (;;) {
            const int peer = ::accept(fd, nullptr, nullptr);
            if (peer >= 0) ::close(peer);
        }
    });
    ASSERT_TRUE(fake.started());
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!fs::exists(socket_) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(socket_));

    std::string refusal;
    EXPECT_EQ(emu::ConnectUnixSocket(socket_, &refusal), -1);
    const std::string uidText = "uid " + std::to_string(*other);
    EXPECT_NE(refusal.find("another user (" + uidText + ")"), std::string::npos) << refusal;

    refusal.clear();
    EXPECT_EQ(ConnectEmulatorBus(socket_, &refusal), nullptr);
    EXPECT_NE(refusal.find(uidText), std::string::npos) << refusal;

    const auto [status, output] = RunShell(ctl("state"));
    EXPECT_EQ(status, 3) << output; // as when no server answers
    EXPECT_NE(output.find(uidText), std::string::npos) << output;

    // Nor does a server of the user's start on it.
    const auto [serverStatus, serverOutput] = RunServerExpectingRefusal({"--socket", socket_});
    EXPECT_EQ(serverStatus, 1) << serverOutput;
    EXPECT_NE(serverOutput.find(uidText), std::string::npos) << serverOutput;
}

// The socket file is opened to everyone (as a careless --socket in a shared
// folder could be): the server still answers only its own user.
TEST_F(EmuPeers, ServerRefusesAClientOfAnotherUser) {
    const auto other = OtherUserUid();
    if (!other) GTEST_SKIP() << test::kNeedsRoot;
    startServer();
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(socket_.c_str(), 0666), 0);
    const sockaddr_un address = AddressOf(socket_);
    const auto request = emu::EncodeFrame(emu::MessageType::CtlState, {});

    // 0: the server closed the connection without a word; 1: it answered;
    // 2: no connection at all.
    OtherUserProcess intruder(*other, [&address, &request] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return 2;
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) return 0;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1) return 1;
        char byte;
        return ::recv(fd, &byte, 1, 0) > 0 ? 1 : 0;
    });
    ASSERT_TRUE(intruder.started());
    EXPECT_EQ(intruder.wait(), 0);

    // The user's own clients are still served.
    expectCtl("state");
}

} // namespace
} // namespace tq580
