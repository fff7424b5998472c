// The remote-desktop session through the desktop portal, against a portal of the
// test's own: what is asked for, what is made of the answer, and every way the
// answer can be no.
#include "portal/PortalSession.h"
#include "FakePortal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <limits>
#include <optional>
#include <unistd.h>

namespace {

// Lets the session's last words (its close) reach the portal.
void Settle(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Answers come in the order the calls went out: once the answer to a call made
// now has been heard, so have those to every call made before.
void HearAnswersSoFar() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments(
        {QStringLiteral("org.freedesktop.portal.ScreenCast"), QStringLiteral("AvailableSourceTypes")});
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(get));
    bool heard = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] { heard = true; });
    Settle([&] { return heard; });
    ASSERT_TRUE(heard);
}

TEST(PortalSessionTest, AsksForThePointerAndEveryMonitorWithCursorMetadataAndUsesWhatItGets) {
    FakePortal fake;
    std::string error;
    {
        const auto session = portal::PortalSession::Open(error);
        ASSERT_TRUE(session) << error;

        ASSERT_EQ(fake.requests.size(), 4u);
        EXPECT_EQ(fake.requests[0].first, QStringLiteral("CreateSession"));
        EXPECT_EQ(fake.requests[1].first, QStringLiteral("SelectDevices"));
        EXPECT_EQ(fake.requests[1].second.value(QStringLiteral("types")).toUInt(), 2u) << "the pointer";
        EXPECT_EQ(fake.requests[2].first, QStringLiteral("SelectSources"));
        EXPECT_EQ(fake.requests[2].second.value(QStringLiteral("types")).toUInt(), 1u) << "monitors";
        EXPECT_TRUE(fake.requests[2].second.value(QStringLiteral("multiple")).toBool());
        EXPECT_EQ(fake.requests[2].second.value(QStringLiteral("cursor_mode")).toUInt(), 4u) << "metadata";
        EXPECT_EQ(fake.requests[3].first, QStringLiteral("Start"));

        EXPECT_TRUE(session->PointerGranted());
        ASSERT_EQ(session->Streams().size(), 2u);
        const portal::PortalStream& second = session->Streams()[1];
        EXPECT_EQ(second.node, 45u);
        EXPECT_EQ(second.monitor.logicalX, 1024);
        EXPECT_EQ(second.monitor.logicalY, 0);
        EXPECT_EQ(second.monitor.logicalWidth, 800);
        EXPECT_EQ(second.monitor.logicalHeight, 600);

        const int fd = session->TakePipeWireConnection();
        ASSERT_GE(fd, 0);
        EXPECT_NE(fcntl(fd, F_GETFD), -1);
        close(fd);
    }
    Settle([&] { return !fake.closed.empty(); });
    ASSERT_EQ(fake.closed.size(), 1u);
    EXPECT_EQ(fake.closed[0], fake.sessionHandle);
}

// A jump is made inside a key's handler while the program's 1 ms timer runs. A
// move that waited for the portal's answer would run the event loop, and with
// it ticks, in the middle of the handler; the move must go out at once and the
// portal hear it afterwards.
TEST(PortalSessionTest, MovesThePointerWithoutRunningAnyEventMeanwhile) {
    FakePortal fake;
    std::string error;
    const auto session = portal::PortalSession::Open(error);
    ASSERT_TRUE(session) << error;

    int ticks = 0;
    QTimer timer;
    timer.setInterval(0); // due at every pass of any event loop
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    ASSERT_TRUE(session->MovePointer(45, 10.5, 20.25));
    EXPECT_EQ(ticks, 0) << "events ran while the pointer was being moved";
    timer.stop();

    Settle([&] { return !fake.moves.empty(); });
    ASSERT_EQ(fake.moves.size(), 1u);
    EXPECT_EQ(fake.moves[0].session, fake.sessionHandle);
    EXPECT_EQ(fake.moves[0].stream, 45u);
    EXPECT_DOUBLE_EQ(fake.moves[0].x, 10.5);
    EXPECT_DOUBLE_EQ(fake.moves[0].y, 20.25);
}

// A refused move shows as a pointer that stays put: the reason is said once, not
// at every jump. A session that is over is sent no move at all.
TEST(PortalSessionTest, SaysARefusedMoveOnceAndSendsNoneAfterTheSessionEnds) {
    FakePortal fake;
    fake.refuseMoves = true;
    std::string error;
    const auto session = portal::PortalSession::Open(error);
    ASSERT_TRUE(session) << error;

    testing::internal::CaptureStderr();
    const bool sent = session->MovePointer(44, 1, 2) && session->MovePointer(44, 3, 4);
    HearAnswersSoFar();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(sent) << "a move was taken for refused before the portal answered";
    EXPECT_EQ(fake.moves.size(), 2u);
    const std::string line = "tivorel: the desktop portal did not move the pointer: Session doesn't have "
                             "access to a device of type: pointer\n";
    const std::size_t first = said.find(line);
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("did not move the pointer", first + line.size()), std::string::npos) << said;

    fake.EndSession();
    Settle([&] { return session->Closed(); });
    ASSERT_TRUE(session->Closed());
    EXPECT_FALSE(session->MovePointer(44, 5, 6));
    HearAnswersSoFar();
    EXPECT_EQ(fake.moves.size(), 2u);
}

// Sharing the screen without allowing remote interaction grants the streams and
// no device: the session serves everything but the jump, and sends no move that
// the portal could only refuse, so that no move is taken for one on its way.
TEST(PortalSessionTest, WithoutRemoteInteractionKeepsTheStreamsAndSendsNoMove) {
    for (const uint devices : {0u, 1u, 4u}) { // none, the keyboard, the touchscreen
        SCOPED_TRACE(devices);
        FakePortal fake;
        fake.grantedDevices = devices;
        fake.refuseMoves = true;
        std::string error;
        const auto session = portal::PortalSession::Open(error);
        ASSERT_TRUE(session) << error;
        EXPECT_FALSE(session->PointerGranted());
        EXPECT_EQ(session->Streams().size(), 2u);

        testing::internal::CaptureStderr();
        EXPECT_FALSE(session->MovePointer(44, 1, 2));
        HearAnswersSoFar();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(fake.moves.empty());
    }
}

// A portal that gives no positions (KDE's) must not leave every monitor at one
// place, where all but one would be out of reach.
TEST(PortalSessionTest, MonitorsWithoutPositionsGoSideBySideInTheOrderGiven) {
    FakePortal fake;
    fake.streamPositions = false;
    fake.streams = {{44, 0, 0, 640, 480}, {45, 0, 0, 800, 600}, {46, 0, 0, 1024, 768}};
    std::string error;
    const auto session = portal::PortalSession::Open(error);
    ASSERT_TRUE(session) << error;
    ASSERT_EQ(session->Streams().size(), 3u);
    const int lefts[] = {0, 640, 1440};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(session->Streams()[i].monitor.logicalX, lefts[i]) << i;
        EXPECT_EQ(session->Streams()[i].monitor.logicalY, 0) << i;
    }
}

// Sizes come from another process: a monitor of no size, or one that would end
// past 32 bits beside its corner or beside the monitors before it, is left out
// rather than laid out.
TEST(PortalSessionTest, MonitorsWithoutASizeThatFitsAreLeftOut) {
    constexpr int Max = std::numeric_limits<int>::max();
    const struct {
        const char* name;
        bool positions;
        std::vector<FakeStream> streams;
        std::vector<portal::PortalStream> kept; // none: refused
    } cases[] = {
        {"placed",
         true,
         {{40, 0, 0, 0, 768}, {41, Max - 255, 0, 1024, 768}, {42, 1024, 0, 800, -600}, {43, 1024, 0, 800, 600}},
         {{43, {1024, 0, 800, 600}}}},
        {"side by side",
         false,
         {{44, 0, 0, Max, 1}, {45, 0, 0, Max, 1}, {46, 0, 0, -5, 10}},
         {{44, {0, 0, Max, 1}}}},
        {"none left", true, {{40, 0, 0, -1, -1}}, {}},
    };
    for (const auto& c : cases) {
        FakePortal fake;
        fake.streamPositions = c.positions;
        fake.streams = c.streams;
        std::string error;
        const auto session = portal::PortalSession::Open(error);
        if (c.kept.empty()) {
            EXPECT_FALSE(session) << c.name;
            EXPECT_NE(error.find("granted no monitor"), std::string::npos) << c.name << ": " << error;
            continue;
        }
        ASSERT_TRUE(session) << c.name << ": " << error;
        ASSERT_EQ(session->Streams().size(), c.kept.size()) << c.name;
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(session->Streams()[i].node, c.kept[i].node) << c.name;
            EXPECT_EQ(session->Streams()[i].monitor, c.kept[i].monitor) << c.name;
        }
    }
}

TEST(PortalSessionTest, HearsTheDesktopEndTheSessionAndDoesNotCloseItAgain) {
    FakePortal fake;
    std::string error;
    {
        const auto session = portal::PortalSession::Open(error);
        ASSERT_TRUE(session) << error;
        QCoreApplication::processEvents();
        EXPECT_FALSE(session->Closed());
        fake.EndSession();
        Settle([&] { return session->Closed(); });
        EXPECT_TRUE(session->Closed());
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.closed.empty());
}

TEST(PortalSessionTest, EveryRefusalSaysWhatIsMissingAndLeavesNoSessionOpen) {
    struct Case {
        const char* name;
        std::function<void(FakePortal&)> setUp;
        const char* said;
        bool sessionMade;
    };
    const Case cases[] = {
        {"the user cancels the dialog", [](FakePortal& f) { f.startResponse = 1; }, "refused", true},
        {"the portal ends the request", [](FakePortal& f) { f.startResponse = 2; }, "ended the request",
         true},
        {"no remote desktop", [](FakePortal& f) { f.hasRemoteDesktop = false; }, "no remote desktop", false},
        {"no pointer device", [](FakePortal& f) { f.deviceTypes = 1; }, "cannot move the pointer", false},
        {"no monitor streams", [](FakePortal& f) { f.sourceTypes = 2; }, "cannot show monitors", false},
        {"no cursor metadata", [](FakePortal& f) { f.cursorModes = 3; }, "cursor metadata", false},
        {"no monitor granted", [](FakePortal& f) { f.streams.clear(); }, "granted no monitor", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePortal fake;
        c.setUp(fake);
        std::string error;
        EXPECT_FALSE(portal::PortalSession::Open(error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        if (c.sessionMade) {
            Settle([&] { return !fake.closed.empty(); });
            EXPECT_EQ(fake.closed.size(), 1u);
        } else {
            EXPECT_TRUE(fake.requests.empty()) << "the user was asked although the portal lacks a part";
        }
    }
}

// Where the screen's coordinates start is GNOME's setting, read beside the
// portal; entries after the primary one and its own properties must be read past.
TEST(PortalSessionTest, CountsFromThePrimaryMonitorWhereTheDesktopNamesIt) {
    struct Case {
        const char* name;
        std::optional<std::vector<FakeLogicalMonitor>> displayConfig; // none: not GNOME
        desktop::LogicalPoint corner;
    };
    const Case cases[] = {
        {"primary right of the first", {{{0, 0, false}, {1024, 0, true}, {1824, 0, false}}}, {1024, 0}},
        {"primary the first", {{{0, 0, true}, {1024, 0, false}}}, {0, 0}},
        {"primary not streamed, above", {{{0, 0, false}, {1024, 0, false}, {200, -600, true}}}, {200, -600}},
        {"no monitor named primary", {{{0, 0, false}, {1024, 0, false}}}, {0, 0}},
        {"no display configuration", std::nullopt, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePortal fake;
        std::optional<FakeDisplayConfig> displayConfig;
        if (c.displayConfig)
            displayConfig.emplace(*c.displayConfig);
        std::string error;
        const auto session = portal::PortalSession::Open(error);
        ASSERT_TRUE(session) << error;
        EXPECT_EQ(session->PrimaryCorner(), c.corner);
    }
}

} // namespace
