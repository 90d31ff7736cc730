// The real tq580-emu binary, driven through the emulator bus and its control
// command, as the program and a user would.
#include "model/ids.h"
#include "tests/common/emulator_test.h"

#include <sys/socket.h>
#include <sys/un.h>

namespace tq580 {
namespace {

using namespace test;
using EmuEndToEnd = EmulatorTest;

// The emulator must list exactly two collections, one found with key 0xFF00 (input) and one with
// 0xFF01 (feature). Both must carry the mouse's vendor and product IDs and usage 1.
TEST_F(EmuEndToEnd, EnumeratesTheTwoVendorCollections) {
    const auto bus = serveAndConnect();
    ASSERT_NE(bus, nullptr);
    const auto list = bus->enumerate();
    ASSERT_EQ(list.size(), 2u);
    const auto* input = find(list, 0xFF00);
    const auto* feature = find(list, 0xFF01);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(feature, nullptr);
    for (const auto* c : {input, feature}) {
        EXPECT_EQ(c->vendorId, kMouseVendorId);
        EXPECT_EQ(c->productId, kMouseProductId);
        EXPECT_EQ(c->usage, 1);
    }
    // These are lower bounds only. Input reports must hold at least 3 bytes, and feature reports
    // at least the 8 bytes that every feature report in these tests carries.
    EXPECT_GE(input->inputReportLength, 3);
    EXPECT_GE(feature->featureReportLength, 8);
    EXPECT_NE(input->path, feature->path);
    // A second enumerate must give the same path for the first entry, so paths taken from an
    // earlier listing can still be opened.
    EXPECT_EQ(bus->enumerate()[0].path, list[0].path) << "paths are stable";
}

TEST_F(EmuEndToEnd, FeatureReportsAreLoggedWithEveryByte) {
    const auto bus = serveAndConnect();
    ASSERT_NE(bus, nullptr);
    auto writer = bindButton3ToHost(*bus);
    ASSERT_NE(writer, nullptr);
    // Report ID 7 is accepted. The next send differs only in its first byte (5) and must fail.
    EXPECT_TRUE(writer->sendFeatureReport(Bytes{7, 0x13, 0x7F, 0x16, 0, 0, 0, 0}));
    EXPECT_FALSE(writer->sendFeatureReport(Bytes{5, 0x13, 0x7F, 0x16, 0, 0, 0, 0})) << "wrong report ID";

    const std::string log = ReadAll(log_);
    // This first feature line is the 07 10 08 report sent while binding button 3, so the setup
    // write is logged as well.
    EXPECT_NE(log.find(R"("event":"feature","hex":"07 10 08 00 00 00 00 00"})"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("event":"feature","hex":"07 13 7F 16 00 00 00 00"})"), std::string::npos) << log;
    // The state reply is JSON text. After the 0x13 report above, lighting_code is expected to read
    // 6.
    const auto [status, state] = RunShell(ctl("state"));
    EXPECT_NE(state.find(R"("lighting_code":6)"), std::string::npos) << state;

    // Only write opens of the feature collection send feature reports.
    const auto list = bus->enumerate();
    // With a Query open of the feature collection, feature sends fail and readInputReport returns
    // -1.
    auto query = bus->open(*find(list, 0xFF01), HidAccess::Query);
    ASSERT_NE(query, nullptr);
    EXPECT_FALSE(query->sendFeatureReport(Bytes{7, 0x11, 1, 0, 0, 0, 0, 0}));
    Bytes buffer(8);
    EXPECT_EQ(query->readInputReport(buffer), -1);

    // A mouse told to refuse takes the next N reports as nothing, then all again.
    expectCtl("refuse 2");
    EXPECT_FALSE(writer->sendFeatureReport(Bytes{7, 0x13, 0x01, 0x16, 0, 0, 0, 0}));
    EXPECT_FALSE(writer->sendFeatureReport(Bytes{7, 0x13, 0x02, 0x16, 0, 0, 0, 0}));
    EXPECT_TRUE(writer->sendFeatureReport(Bytes{7, 0x13, 0x03, 0x16, 0, 0, 0, 0}));
    // ReadAll rereads the whole log, so this search also covers the lines checked earlier in the
    // test.
    const std::string after = ReadAll(log_);
    EXPECT_EQ(after.find("07 13 01"), std::string::npos) << "a refused report is not logged";
    EXPECT_NE(after.find("07 13 03"), std::string::npos);
}

TEST_F(EmuEndToEnd, SyntheticInputReachesTheHostLog) {
    const auto bus = serveAndConnect();
    ASSERT_NE(bus, nullptr);
    auto writer = bindButton3ToHost(*bus);
    ASSERT_NE(writer, nullptr);
    // These four feature reports use second bytes 0x15, 0x16 and 0x17. Each must produce one of
    // the four synthetic-event lines below; for example, 0xE9 in the last report appears as usage
    // 233.
    for (const Bytes& r : {Bytes{7, 0x15, 4, 0, 0, 0, 0, 0}, Bytes{7, 0x15, 0, 0, 0, 0, 0, 0},
                           Bytes{7, 0x16, 0, 0xFD, 0, 0, 0, 0}, Bytes{7, 0x17, 0, 0xE9, 0, 0, 0, 0}})
        EXPECT_TRUE(writer->sendFeatureReport(r));
    const std::string log = ReadAll(log_);
    for (const char* line : {R"("what":"key_down","usage":4})", R"("what":"key_up","usage":4})",
                             R"("what":"button_down","button":1})", R"("what":"consumer","usage":233})"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// Two readers on the input collection must each receive their own copy of the same report.
TEST_F(EmuEndToEnd, ButtonPressesReachEveryReader) {
    const auto bus = serveAndConnect();
    ASSERT_NE(bus, nullptr);
    auto writer = bindButton3ToHost(*bus);
    ASSERT_NE(writer, nullptr);
    auto reader = openInput(*bus);
    auto secondReader = openInput(*bus);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(secondReader, nullptr);

    expectCtl("press 4");
    // readOne gives the byte count and the bytes read. A press of button 4 gives four bytes, 06 F8
    // 00 00, and the release below changes the third byte to 0x80.
    EXPECT_EQ(readOne(*reader), (std::pair<int, Bytes>{4, {6, 0xF8, 0x00, 0x00}}));
    EXPECT_EQ(readOne(*secondReader), (std::pair<int, Bytes>{4, {6, 0xF8, 0x00, 0x00}}));
    expectCtl("release 4");
    EXPECT_EQ(readOne(*reader), (std::pair<int, Bytes>{4, {6, 0xF8, 0x80, 0x00}}));

    // A DPI-up button (button 4's neighbour, rebound) reports the new step.
    EXPECT_TRUE(writer->sendFeatureReport(Bytes{7, 0x10, 8, 11, 0, 0, 0, 0}));
    expectCtl("click 4 5");
    EXPECT_EQ(readOne(*reader), (std::pair<int, Bytes>{4, {6, 0xF8, 0x01, 0x00}}));

    // A short buffer takes the report's first bytes.
    expectCtl("press 4");
    // The report is 4 bytes, but a 2-byte buffer gets only its first two bytes, and the call
    // returns 2.
    Bytes two(2);
    EXPECT_EQ(reader->readInputReport(two), 2);
    EXPECT_EQ(two, (Bytes{6, 0xF8}));

    // Every input report the emulator sends is logged with its hex bytes.
    const std::string log = ReadAll(log_);
    EXPECT_NE(log.find(R"("event":"input","hex":"06 F8 00 00"})"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("event":"input","hex":"06 F8 80 00"})"), std::string::npos) << log;
}

TEST_F(EmuEndToEnd, UnplugEndsReadsAndPlugAnnouncesArrival) {
    EventRecorder events; // outlives the bus that calls it
    const auto bus = serveAndConnect();
    ASSERT_NE(bus, nullptr);
    bus->setEventHandler([&](const HidDeviceEvent& e) { events(e); });
    const auto list = bus->enumerate();
    ASSERT_EQ(list.size(), 2u);
    auto writer = bus->open(*find(list, 0xFF01), HidAccess::Write);
    auto reader = openInput(*bus);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);

    Bytes buffer(8);
    // The read runs on another thread so the test can unplug while it blocks. If it hangs, cancel
    // makes it return 0, so the -1 check still fails instead of stalling the suite.
    auto blocked = std::async(std::launch::async, [&] { return reader->readInputReport(buffer); });
    expectCtl("unplug");
    if (blocked.wait_for(kPatience) != std::future_status::ready) reader->cancel();
    EXPECT_EQ(blocked.get(), -1);
    EXPECT_EQ(reader->readInputReport(buffer), -1) << "the open stays dead";
    EXPECT_FALSE(writer->sendFeatureReport(Bytes{7, 0x11, 1, 0, 0, 0, 0, 0}));

    // Unplugging gives one Removal per collection, with paths in the same order as the earlier
    // listing.
    auto removal = events.waitFor(2);
    ASSERT_EQ(removal.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(removal[i].kind, HidDeviceEvent::Kind::Removal);
        EXPECT_EQ(removal[i].path, list[i].path);
    }
    EXPECT_TRUE(bus->enumerate().empty());
    // While the mouse is unplugged, opening a path from the old listing fails and control-command
    // presses exit non-zero.
    EXPECT_EQ(bus->open(list[0], HidAccess::Read), nullptr);
    EXPECT_NE(RunShell(ctl("press 4")).first, 0) << "an unplugged mouse has no buttons";

    events.clear();
    expectCtl("plug");
    // Plugging back in announces both collections under their old paths. Handles from before the
    // unplug stay dead, and only a fresh open can send.
    auto arrival = events.waitFor(2);
    ASSERT_EQ(arrival.size(), 2u);
    EXPECT_EQ(arrival[0].kind, HidDeviceEvent::Kind::Arrival);
    EXPECT_EQ(arrival[1].path, list[1].path);
    EXPECT_EQ(bus->enumerate().size(), 2u);
    EXPECT_FALSE(writer->sendFeatureReport(Bytes{7, 0x11, 1, 0, 0, 0, 0, 0})) << "old opens stay dead";
    auto fresh = bus->open(*find(list, 0xFF01), HidAccess::Write);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->sendFeatureReport(Bytes{7, 0x11, 1, 0, 0, 0, 0, 0}));

    const std::string log = ReadAll(log_);
    // The unplug event must appear in the log before the plug event.
    EXPECT_LT(log.find(R"("event":"unplug")"), log.find(R"("event":"plug")")) << log;
}

TEST_F(EmuEndToEnd, OnlyTheLatestHandlerHearsEvents) {
    EventRecorder first;
    EventRecorder latest;
    const auto bus = serveAndConnect();
    ASSERT_NE(bus, nullptr);
    bus->setEventHandler([&](const HidDeviceEvent& e) { first(e); });
    // Clearing the handler with an empty function and then setting a new one leaves only the
    // newest one called.
    bus->setEventHandler({});
    bus->setEventHandler([&](const HidDeviceEvent& e) { latest(e); });
    expectCtl("unplug");
    EXPECT_EQ(latest.waitFor(2).size(), 2u);
    // waitFor(0) returns without waiting, so this checks that the first recorder got nothing at
    // all.
    EXPECT_TRUE(first.waitFor(0).empty());
}

TEST_F(EmuEndToEnd, CancelWakesABlockedRead) {
    const auto bus = serveAndConnect();
    ASSERT_NE(bus, nullptr);
    auto reader = openInput(*bus);
    ASSERT_NE(reader, nullptr);
    Bytes buffer(8);
    auto blocked = std::async(std::launch::async, [&] { return reader->readInputReport(buffer); });
    reader->cancel();
    // A cancelled read returns 0, not the -1 that an unplug gives. After a cancel, every later
    // read on the handle returns 0 at once.
    EXPECT_EQ(blocked.get(), 0);
    EXPECT_EQ(reader->readInputReport(buffer), 0) << "later reads return at once";
}

TEST_F(EmuEndToEnd, ServerDeathIsARemovalAndARestartAnArrival) {
    EventRecorder events; // outlives the bus that calls it
    const auto bus = serveAndConnect();
    ASSERT_NE(bus, nullptr);
    bus->setEventHandler([&](const HidDeviceEvent& e) { events(e); });
    auto reader = openInput(*bus);
    ASSERT_NE(reader, nullptr);

    Bytes buffer(8);
    auto blocked = std::async(std::launch::async, [&] { return reader->readInputReport(buffer); });
    // stopServer sends SIGTERM and waits. A clean exit (status 0) must also remove the socket and
    // appear on the bus as a Removal of both collections.
    EXPECT_EQ(stopServer(), 0);
    if (blocked.wait_for(kPatience) != std::future_status::ready) reader->cancel();
    EXPECT_EQ(blocked.get(), -1);
    EXPECT_FALSE(fs::exists(socket_)) << "the server removes its socket";
    auto removal = events.waitFor(2);
    ASSERT_EQ(removal.size(), 2u);
    EXPECT_EQ(removal[0].kind, HidDeviceEvent::Kind::Removal);
    EXPECT_TRUE(bus->enumerate().empty());

    events.clear();
    // The same bus object, with no new connect call, sees the restarted server and reports both
    // collections arriving again.
    startServer();
    auto arrival = events.waitFor(2);
    ASSERT_EQ(arrival.size(), 2u);
    EXPECT_EQ(arrival[0].kind, HidDeviceEvent::Kind::Arrival);
    EXPECT_EQ(bus->enumerate().size(), 2u);
}

TEST_F(EmuEndToEnd, SocketOwnership) {
    // Before any server starts, connecting must fail and return null.
    EXPECT_EQ(ConnectEmulatorBus(socket_), nullptr) << "nothing answers yet";

    // A stale socket file, left by a server that died, is replaced.
    {
        // Binding and then closing without unlinking leaves a socket file that nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf cuts the path to fit sun_path; the short /tmp folder keeps it whole.
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    // "--unplugged" starts a server that answers but lists no collections.
    startServer({"--unplugged"});
    auto bus = connect();
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(bus->enumerate().empty()) << "started unplugged";

    // A second server refuses to take over a live socket.
    const auto [status, output] = RunShell(kEmu + " --socket " + socket_);
    EXPECT_EQ(status, 1) << output;
    EXPECT_EQ(RunShell(ctl("state")).first, 0) << "the first server still answers";

    // A path that is not a socket is left alone.
    const fs::path plain = dir_ / "plain";
    std::ofstream(plain) << "data";
    EXPECT_EQ(RunShell(kEmu + " --socket " + plain.string()).first, 1);
    EXPECT_EQ(ReadAll(plain), "data");
}

// Buttons count 1-8 as the window's fields; the statuses are tq580ctl's: 2 bad
// usage, 3 nobody answers.
TEST_F(EmuEndToEnd, ControlCommandRejectsBadUsage) {
    startServer();
    // Each of these argument lists, the empty one included, must make the control command exit 2.
    for (const char* bad : {"", "press", "press 0", "press 9", "press x", "click 1 -5", "state extra", "jump",
                            "--bogus state", "refuse", "refuse 256", "refuse -1", "refuse 1 2"})
        EXPECT_EQ(RunShell(ctl(bad)).first, 2) << bad;
    // No server was ever started on none.sock, so the control command must exit 3 because nobody
    // answers.
    EXPECT_EQ(RunShell(kEmu + " ctl --socket " + (dir_ / "none.sock").string() + " state").first, 3);
    // Each row gives the arguments, the expected exit status and a piece of text the combined
    // stdout and stderr must contain.
    const struct {
        const char* args;
        int status;
        const char* says;
    } lines[] = {
        {"--version", 0, "tq580-emu 1."},
        {"--bogus", 2, "unknown option --bogus"},
        {"stray", 2, "unexpected argument stray"},
        {"--help", 0, "Exit status: 0 success"},
    };
    for (const auto& line : lines) {
        // RunShell appends 2>&1, so usage errors written to stderr are searched as well.
        const auto [status, output] = RunShell(kEmu + " " + line.args);
        EXPECT_EQ(status, line.status) << line.args << ": " << output;
        EXPECT_NE(output.find(line.says), std::string::npos) << line.args << ": " << output;
    }
}

} // namespace
} // namespace tq580
