// Window messages between real processes, and named mutexes.
#include "KVTestSupport.h"

#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "platform/NamedMutex.h"
#include "platform/RuntimeFolder.h"
#include "platform/WindowWire.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every test gets a runtime folder of its own, so windows of parallel test runs never meet.
class CrossProcess : public ::testing::Test
{
protected:
    // Runs the peer to its end while this process keeps answering its messages.
    static QString runPeer(const QStringList& args)
    {
        QProcess peer;
        peer.start(QStringLiteral(ROUTER_PEER), args);
        KVTest::waitServingEvents(peer, 30000);
        return QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
    }

    static void spinUntil(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    KVTest::PrivateRuntimeFolder m_runtime;
};

struct Received
{
    UINT message = 0;
    quintptr command = 0;
    QByteArray data;
};

// LPARAM of a WM_COPYDATA whose record lives as long as the test.
LPARAM copyDataParam(quintptr command, const QByteArray& text)
{
    static std::vector<std::unique_ptr<std::pair<QByteArray, COPYDATASTRUCT>>> kept;
    auto record = std::make_unique<std::pair<QByteArray, COPYDATASTRUCT>>();
    record->first = text + '\0';
    record->second = {command, quint32(record->first.size()), record->first.data()};
    kept.push_back(std::move(record));
    return reinterpret_cast<LPARAM>(&kept.back()->second);
}

// A window with the portal's policy, recording what reaches its handler.
class PortalWindow
{
public:
    PortalWindow(const QString& className, const QString& title,
                 KVWin::CrossProcessPolicy policy = KVRuntime::PortalWindowPolicy())
    {
        handle = KVWin::registerWindow(
            &m_owner, className, title,
            [this](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
                Received r{message, 0, {}};
                if (message == KVMsg::WM_COPYDATA) {
                    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                    r.command = data->dwData;
                    r.data = QByteArray(static_cast<const char*>(data->lpData), int(data->cbData));
                }
                received.push_back(r);
                return 42;
            },
            std::move(policy));
    }

    QObject m_owner;
    HWND handle = 0;
    std::vector<Received> received;
};

TEST_F(CrossProcess, PortalWindowsTakeOnlyTheirDeclaredMessagesFromOtherProcesses)
{
    PortalWindow target("TKVTarget", "目标窗口");
    const QString handle = QString::number(target.handle);
    std::vector<Received>& received = target.received;

    EXPECT_EQ(runPeer({"find", "TKVTarget", "目标窗口"}), handle);
    EXPECT_EQ(runPeer({"find", "TKVTarget", ""}), handle);

    EXPECT_EQ(runPeer({"copy", handle, "3030", "FrameCode=A01;定位=1;"}), "1 42");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].command, 3030u);
    EXPECT_EQ(QString::fromUtf8(received[0].data.chopped(1)), "FrameCode=A01;定位=1;");
    EXPECT_EQ(received[0].data.back(), '\0');

    // Everything the portal's windows do not declare is refused; above all what carries an
    // address of the receiving process, which means nothing in another.
    struct Case
    {
        QStringList args;
        QString answer;
    } refused[] = {
        {{"copy", handle, "1302", "140000|7"}, "0 0"},          // page destroyed, by address
        {{"copy", handle, "3031", "140000"}, "0 0"},            // page request by address
        {{"copy", handle, "1364", ""}, "0 0"},                  // not declared
        {{"send", handle, "1366", "4198400", "140000"}, "0 0"}, // run a procedure
        {{"send", handle, "2313", "140000", "0"}, "0 0"},       // parameter text by address
        {{"send", handle, "1303", "0", "0"}, "0 0"},            // not declared
        {{"send", handle, "16", "0", "0"}, "0 0"},              // WM_CLOSE
        {{"post", handle, "1366"}, "0"},
        {{"post", handle, "16"}, "0"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(runPeer(c.args), c.answer) << c.args.join(u' ').toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(received.size(), 1u);

    // The company-context commands and coming to the front are declared.
    EXPECT_EQ(runPeer({"copy", handle, "2304", "Nsrsbh=9144;"}), "1 42");
    EXPECT_EQ(runPeer({"copy", handle, "3027", ""}), "1 42");
    EXPECT_EQ(runPeer({"post", handle, "5120"}), "1");
    spinUntil([&] { return received.size() == 4; });
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[1].command, 2304u);
    EXPECT_EQ(received[2].command, 3027u);
    EXPECT_EQ(received[3].message, 5120u);

    // A new title is what other processes find from then on.
    KVWin::setWindowTitle(target.handle, "新标题");
    QCoreApplication::processEvents();
    EXPECT_EQ(runPeer({"find", "TKVTarget", "目标窗口"}), "0");
    EXPECT_EQ(runPeer({"find", "", "新标题"}), handle);
}

TEST_F(CrossProcess, WindowWithoutAPolicyTakesNothingFromOtherProcesses)
{
    PortalWindow relay("TAppUniqInitStatus", "", {});
    const QString handle = QString::number(relay.handle);
    EXPECT_EQ(runPeer({"copy", handle, "9730", "状态"}), "0 0");
    EXPECT_EQ(runPeer({"copy", handle, "3030", "FrameCode=A01;"}), "0 0");
    EXPECT_EQ(runPeer({"send", handle, "5120", "0", "0"}), "0 0");
    EXPECT_EQ(runPeer({"post", handle, "5120"}), "0");
    QCoreApplication::processEvents();
    EXPECT_TRUE(relay.received.empty());
    // In-process messages still arrive.
    EXPECT_EQ(KVWin::sendCopyData(relay.handle, 9730, QByteArray("x", 2)), 42);
    EXPECT_EQ(relay.received.size(), 1u);
}

TEST_F(CrossProcess, TwoProcessesSendingToEachOtherDoNotStall)
{
    // The peer answers our message only after sending one back to us and getting our answer:
    // we must answer while we wait for it.
    PortalWindow own("TKVAsking", "");
    QProcess peer;
    peer.start(QStringLiteral(ROUTER_PEER), {"echo", "TKVEcho"});
    ASSERT_TRUE(peer.waitForReadyRead(10000));
    const HWND echo = HWND(peer.readLine().trimmed().toULongLong());
    ASSERT_NE(echo, 0u);

    LRESULT result = 0;
    ASSERT_TRUE(KVWin::sendMessageTimeout(echo, KVMsg::WM_COPYDATA, 0,
                                          copyDataParam(3030, QByteArray::number(own.handle)),
                                          20000, &result));
    EXPECT_EQ(result, 1042); // 1000 + our answer to its message
    ASSERT_EQ(own.received.size(), 1u);
    EXPECT_EQ(own.received[0].command, 3030u);

    KVWin::postMessage(echo, KVMsg::WM_CLOSE, 0, 0);
    peer.waitForFinished(10000);
}

TEST_F(CrossProcess, WindowOfAnotherProcessIsReachableUntilThatProcessDies)
{
    QProcess peer;
    peer.start(QStringLiteral(ROUTER_PEER), {"serve", "TKVServed", "窗口 A"});
    ASSERT_TRUE(peer.waitForReadyRead(10000));
    const HWND window = HWND(peer.readLine().trimmed().toULongLong());
    ASSERT_NE(window, 0u);

    EXPECT_EQ(KVWin::findWindow("TKVServed", "窗口 A"), window);
    EXPECT_EQ(KVWin::findWindow("", "窗口 A"), window);
    EXPECT_EQ(KVWin::findWindow("TKVServed", "窗口 B"), 0u);
    EXPECT_TRUE(KVWin::isWindow(window));
    EXPECT_FALSE(KVWin::isLocalWindow(window));
    EXPECT_EQ(KVWin::windowProcessId(window), peer.processId());
    EXPECT_EQ(KVWin::sendCopyData(window, 77, QByteArray("abc\0", 4)), 4);
    // A command too large to travel is refused: -1, never 0, which reads as success.
    EXPECT_EQ(KVWin::sendCopyData(window, 77, QByteArray(300 * 1024, 'x')), -1);

    // A crash leaves the socket behind: it no longer counts as a window and is cleared away.
    peer.kill();
    peer.waitForFinished();
    const QDir windows(KVPlatform::runtimeSubFolder("windows"));
    EXPECT_EQ(windows.entryList(QDir::System | QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_FALSE(KVWin::isWindow(window));
    EXPECT_EQ(KVWin::sendMessage(window, KVMsg::SkinChanged, 0, 0), 0);
    EXPECT_TRUE(QDir(KVPlatform::runtimeSubFolder("windows"))
                    .entryList(QDir::System | QDir::Files | QDir::Hidden)
                    .isEmpty());
}

// A request frame for a copy-data command, written by hand as another program would.
QByteArray copyDataFrame(HWND window, quint64 command, const QByteArray& payload)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out << quint32(0x4B56574D) << quint8(0) << quint64(window) << quint32(KVMsg::WM_COPYDATA)
        << quint64(0) << qint64(0) << command << payload;
    QByteArray frame;
    QDataStream(&frame, QIODevice::WriteOnly) << quint32(body.size());
    return frame + body;
}

// Whatever a program of the user writes, a request larger than what may travel is dropped on
// receipt with its connection; one just below the bound arrives whole.
TEST_F(CrossProcess, ARequestLargerThanCopyDataMayBeIsDroppedOnReceipt)
{
    PortalWindow window("TKVBounded", "", KVWin::CrossProcessPolicy{{}, {77}});
    const QString folder = KVPlatform::runtimeSubFolder("windows");
    const QStringList sockets = QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden);
    ASSERT_EQ(sockets.size(), 1);

    const QByteArray fits(300 * 1024 - 1, 'a');
    const QByteArray tooLarge(300 * 1024 + 100, 'b');
    for (const QByteArray& payload : {tooLarge, fits}) {
        QLocalSocket client;
        client.connectToServer(folder + sockets[0]);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(copyDataFrame(window.handle, 77, payload));
        spinUntil([&] {
            client.waitForReadyRead(1);
            return client.bytesAvailable() > 0 || client.state() != QLocalSocket::ConnectedState;
        });
        if (payload == tooLarge) {
            EXPECT_EQ(client.state(), QLocalSocket::UnconnectedState);
            EXPECT_EQ(client.bytesAvailable(), 0);
            EXPECT_TRUE(window.received.empty());
        } else {
            EXPECT_GT(client.bytesAvailable(), 0);
            ASSERT_EQ(window.received.size(), 1u);
            EXPECT_EQ(window.received[0].data, payload);
        }
    }
}

// A request that is whole but carries a payload of 300 KiB, more than may travel, is answered
// with a refusal of its size, which the sending side turns into -1; not with "no window".
TEST_F(CrossProcess, AWholeRequestWithTooLargeAPayloadIsAnsweredWithARefusalOfItsSize)
{
    PortalWindow window("TKVSized", "", KVWin::CrossProcessPolicy{{}, {77}});
    const QString folder = KVPlatform::runtimeSubFolder("windows");
    const QStringList sockets = QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden);
    ASSERT_EQ(sockets.size(), 1);
    QLocalSocket client;
    client.connectToServer(folder + sockets[0]);
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write(copyDataFrame(window.handle, 77, QByteArray(300 * 1024, 'c')));
    QByteArray buffer, body;
    bool broken = false;
    spinUntil([&] {
        client.waitForReadyRead(1);
        buffer += client.readAll();
        return KVWin::Wire::takeFrame(buffer, body, broken) || broken;
    });
    KVWin::Wire::Status status = KVWin::Wire::Status::Done;
    qint64 result = 0;
    ASSERT_TRUE(KVWin::Wire::decodeReply(body, status, result));
    EXPECT_EQ(status, KVWin::Wire::Status::TooLarge);
    EXPECT_TRUE(window.received.empty());
}

// In a forked child: opens `count` connections to the socket at `path` into `fds`, or ends the
// child with status 100.
void connectAllOrExit(const QByteArray& path, int* fds, int count)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    for (int i = 0; i < count; ++i) {
        fds[i] = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fds[i], reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(100);
    }
}

// The sockets this process holds open.
int openSockets()
{
    int sockets = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& name : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(descriptors.filePath(name));
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 &&
            std::strncmp(target, "socket:", 7) == 0)
            ++sockets;
    }
    return sockets;
}

// A process that holds connections of its own: it opens `count` to the socket at `path`,
// reports through `ready` how many stay open once `expectedOpen` do (or after 5 s), and after a
// byte on `go` ends with the number still open as its exit status. A process of its own, so
// that its connections count as another peer's.
pid_t startConnectionHolder(const QByteArray& path, int count, int expectedOpen, int ready, int go)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    int fds[64];
    connectAllOrExit(path, fds, count);
    const auto stillOpen = [&] {
        int open = 0;
        for (int i = 0; i < count; ++i) {
            char byte = 0;
            if (::recv(fds[i], &byte, 1, MSG_DONTWAIT) != 0)
                ++open; // nothing to read yet: the server keeps it
        }
        return open;
    };
    int open = stillOpen();
    for (int round = 0; round < 500 && open != expectedOpen; ++round) {
        ::poll(nullptr, 0, 10);
        open = stillOpen();
    }
    const char report = char(open);
    if (::write(ready, &report, 1) != 1)
        ::_exit(101);
    char byte = 0;
    if (::read(go, &byte, 1) != 1)
        ::_exit(102);
    ::_exit(stillOpen());
}

// One program of the user that opens connection after connection, or many programs together,
// never hold more than their bound of this process's descriptors: one program's newest beyond
// its own bound are closed at once. Once all places are taken, a program holding fewer than the
// largest holder still gets in, in the place of the largest holder's oldest connection, so that
// programs taking every place never keep another out. The log says each once, not once per
// connection. Run by the next test in a process of its own: how often a refusal is logged is
// paced per process, so a refusal logged by an earlier test would leave this one's out.
TEST_F(CrossProcess, DISABLED_ConnectionsPerPeerAndInAllAreBoundedAndTheRefusalLoggedOnce)
{
    KVTest::TempInstallation install;
    PortalWindow window("TKVCrowded", "");
    const QString folder = KVPlatform::runtimeSubFolder("windows");
    const QStringList sockets = QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden);
    ASSERT_EQ(sockets.size(), 1);
    const QByteArray path = QFile::encodeName(folder + sockets[0]);

    struct Holder
    {
        int count;
        int expectedOpen;
        pid_t pid = 0;
        int ready[2] = {-1, -1};
        int go[2] = {-1, -1};
    };
    // The first asks for 12 and keeps 8; seven more take 8 each up to 64 in all; the last gets
    // its 3 in the places of the oldest connections of the three first.
    std::vector<Holder> holders{{12, 8}};
    for (int i = 0; i < 7; ++i)
        holders.push_back({8, 8});
    holders.push_back({3, 3});
    const int socketsBefore = openSockets();
    for (Holder& holder : holders) {
        ASSERT_EQ(::pipe(holder.ready), 0);
        ASSERT_EQ(::pipe(holder.go), 0);
        holder.pid = startConnectionHolder(path, holder.count, holder.expectedOpen, holder.ready[1],
                                           holder.go[0]);
        ASSERT_GT(holder.pid, 0);
        // Served by this process's event loop while the holder waits for its count.
        char open = -1;
        spinUntil([&] {
            pollfd readable{holder.ready[0], POLLIN, 0};
            return ::poll(&readable, 1, 0) == 1 && ::read(holder.ready[0], &open, 1) == 1;
        });
        EXPECT_EQ(int(open), holder.expectedOpen) << holder.count;
    }
    // Counted here: a holder forked later holds copies of the earlier holders' connections, so
    // they never see this process close one.
    const auto held = [&] { return openSockets() - socketsBefore; };
    spinUntil([&] { return held() == 64; });
    EXPECT_EQ(held(), 64);
    // Another program's request, while every place is taken; the place it took went with it,
    // and the connection that gave it up is closed.
    const QStringList request{"copy", QString::number(window.handle), "3030", "x"};
    EXPECT_EQ(runPeer(request), u"1 42");
    EXPECT_EQ(window.received.size(), 1u);
    spinUntil([&] { return held() == 63; });
    EXPECT_EQ(held(), 63);
    for (Holder& holder : holders) {
        EXPECT_EQ(::write(holder.go[1], "g", 1), 1);
        int status = 0;
        spinUntil([&] { return ::waitpid(holder.pid, &status, WNOHANG) == holder.pid; });
        ASSERT_TRUE(WIFEXITED(status));
        for (int fd : {holder.ready[0], holder.ready[1], holder.go[0], holder.go[1]})
            ::close(fd);
    }

    const QStringList log = KVTest::readLines(KVRuntime::FrameworkLogFile());
    EXPECT_EQ(log.filter(QStringLiteral("同时打开的连接超过 8 个")).size(), 1)
        << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("同时打开的连接已达 64 个")).size(), 1)
        << log.join(u'\n').toStdString();
    // Closed connections make room again.
    spinUntil([&] { return runPeer(request) == u"1 42"; });
    EXPECT_EQ(window.received.size(), 2u);
}

TEST_F(CrossProcess, ConnectionsPerPeerAndInAllAreBoundedAndTheRefusalLoggedOnce)
{
    EXPECT_EQ(
        KVTest::runTestInChild(
            "CrossProcess.DISABLED_ConnectionsPerPeerAndInAllAreBoundedAndTheRefusalLoggedOnce", {},
            120000),
        0);
}

// A connection that sends nothing is closed after a while; one whose request is still being
// answered is not, however long the answer takes.
TEST_F(CrossProcess, IdleConnectionsAreClosedButNotThoseWaitingForTheirAnswer)
{
    QLocalSocket idle;
    QLocalSocket waiting;
    bool idleClosedMeanwhile = false;
    QObject owner;
    const HWND window = KVWin::registerWindow(
        &owner, "TKVPatient", "",
        [&](UINT, WPARAM, LPARAM) -> LRESULT {
            spinUntil([&] { return idle.state() == QLocalSocket::UnconnectedState; });
            idleClosedMeanwhile = idle.state() == QLocalSocket::UnconnectedState;
            return 7;
        },
        KVWin::CrossProcessPolicy{{}, {77}});
    const QString folder = KVPlatform::runtimeSubFolder("windows");
    const QStringList sockets = QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden);
    ASSERT_EQ(sockets.size(), 1);
    idle.connectToServer(folder + sockets[0]);
    ASSERT_TRUE(idle.waitForConnected(5000));
    waiting.connectToServer(folder + sockets[0]);
    ASSERT_TRUE(waiting.waitForConnected(5000));
    waiting.write(copyDataFrame(window, 77, "x"));
    waiting.flush();

    QByteArray buffer, body;
    bool broken = false;
    QDeadlineTimer deadline(30000);
    while (!KVWin::Wire::takeFrame(buffer, body, broken) && !broken && !deadline.hasExpired()) {
        waiting.waitForReadyRead(5);
        buffer += waiting.readAll();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(idleClosedMeanwhile);
    EXPECT_EQ(waiting.state(), QLocalSocket::ConnectedState);
    KVWin::Wire::Status status = KVWin::Wire::Status::Refused;
    qint64 result = 0;
    ASSERT_TRUE(KVWin::Wire::decodeReply(body, status, result));
    EXPECT_EQ(status, KVWin::Wire::Status::Done);
    EXPECT_EQ(result, 7);
}

// A process of its own that opens `count` connections to the socket at `path` and trickles a
// request on each, one byte a second, as long as the connection stays open (at most 40 s, a
// request that never gets whole in that time). It reports on `ready` once every connection has
// its first byte, and ends with the number of connections the server closed as its status.
pid_t startTrickler(const QByteArray& path, int count, const QByteArray& request, int ready)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    int fds[8];
    bool open[8];
    connectAllOrExit(path, fds, count);
    std::fill(open, open + count, true);
    int closed = 0;
    for (int sent = 0; sent < 40 && sent < request.size() && closed < count; ++sent) {
        for (int i = 0; i < count; ++i) {
            char byte = 0;
            if (open[i] && ::recv(fds[i], &byte, 1, MSG_DONTWAIT) == 0) {
                open[i] = false;
                ++closed;
            }
            if (open[i] && ::send(fds[i], request.constData() + sent, 1, MSG_NOSIGNAL) != 1) {
                open[i] = false;
                ++closed;
            }
        }
        if (sent == 0 && ::write(ready, "r", 1) != 1)
            ::_exit(101);
        ::poll(nullptr, 0, 1000);
    }
    ::_exit(closed);
}

// Programs that trickle a byte now and then into every connection they may hold, 64 in all,
// do not lock the user's other programs out of a window: a request that is not whole a while
// after its first byte loses its connection, and another program gets through meanwhile.
TEST_F(CrossProcess, ConnectionsTricklingARequestAreClosedAndOthersGetThrough)
{
    PortalWindow window("TKVTrickled", "");
    const QString folder = KVPlatform::runtimeSubFolder("windows");
    const QStringList sockets = QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden);
    ASSERT_EQ(sockets.size(), 1);
    const QByteArray path = QFile::encodeName(folder + sockets[0]);
    const QByteArray request = copyDataFrame(window.handle, 3030, QByteArray(1000, 'x'));

    std::vector<pid_t> tricklers;
    int ready[2] = {-1, -1};
    ASSERT_EQ(::pipe(ready), 0);
    for (int i = 0; i < 8; ++i) {
        tricklers.push_back(startTrickler(path, 8, request, ready[1]));
        ASSERT_GT(tricklers.back(), 0);
    }
    int reported = 0;
    for (QDeadlineTimer deadline(20000); reported < 8 && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd readable{ready[0], POLLIN, 0};
        char byte = 0;
        if (::poll(&readable, 1, 0) == 1 && ::read(ready[0], &byte, 1) == 1)
            ++reported;
    }
    EXPECT_EQ(reported, 8);

    // Until the trickling connections go, the 64 connections every program may hold are all
    // taken; the tricklers go on sending for far longer than this waits.
    QString answer;
    for (QDeadlineTimer deadline(25000); answer != u"1 42" && !deadline.hasExpired();)
        answer = runPeer({"copy", QString::number(window.handle), "3030", "x"});
    EXPECT_EQ(answer, u"1 42");

    int closed = 0;
    for (const pid_t trickler : tricklers) {
        int status = 0;
        bool ended = false;
        spinUntil([&] { return ended = ::waitpid(trickler, &status, WNOHANG) == trickler; });
        if (!ended) {
            ::kill(trickler, SIGKILL);
            ::waitpid(trickler, &status, 0);
        }
        closed += WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    for (int fd : ready)
        ::close(fd);
    EXPECT_EQ(closed, 64);
    EXPECT_EQ(window.received.size(), 1u);
}

// A runtime folder deeper than a socket's address holds (a long home folder) still gives each
// window a socket that the user's other programs find and reach.
TEST_F(CrossProcess, WindowsInARuntimeFolderTooLongForASocketAddressAreReached)
{
    const QString deep = m_runtime.path() + u'/' + QString(120, u'd');
    qputenv("KVPORTAL_RUNTIME_DIR", QFile::encodeName(deep));
    PortalWindow target("TKVDeep", "深处");
    const QString handle = QString::number(target.handle);
    ASSERT_GT(KVPlatform::runtimeSubFolder("windows").size(), 108);
    EXPECT_EQ(runPeer({"find", "TKVDeep", "深处"}), handle);
    EXPECT_EQ(runPeer({"copy", handle, "3030", "x"}), "1 42");
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_EQ(target.received[0].data, QByteArray("x", 2));
}

TEST_F(CrossProcess, SocketsOfKilledProcessesAreRemovedAtTheNextStart)
{
    PortalWindow own("TKVOwn", "");
    QProcess peer;
    peer.start(QStringLiteral(ROUTER_PEER), {"serve", "TKVServed", "窗口 A"});
    ASSERT_TRUE(peer.waitForReadyRead(10000));
    peer.kill();
    peer.waitForFinished();
    const QDir windows(KVPlatform::runtimeSubFolder("windows"));
    ASSERT_EQ(windows.entryList(QDir::System | QDir::Files | QDir::Hidden).size(), 2);

    EXPECT_EQ(KVWin::removeStaleWindowSockets(), 1);
    const QStringList left = windows.entryList(QDir::System | QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(
        left[0].startsWith(QStringLiteral("w%1").arg(quint64(own.handle), 16, 16, QChar(u'0'))));
    EXPECT_EQ(KVWin::removeStaleWindowSockets(), 0);
}

TEST_F(CrossProcess, PeerOfAnotherUserIsRefusedEvenWhenTheSocketIsReachable)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    KVTest::TempInstallation install;
    QObject owner;
    int calls = 0;
    // 1303 is declared: only the peer's user can keep it out.
    const HWND window = KVWin::registerWindow(
        &owner, "TKVGuarded", "guarded",
        [&](UINT, WPARAM, LPARAM) -> LRESULT {
            ++calls;
            return 1;
        },
        KVWin::CrossProcessPolicy{{KVMsg::SkinChanged}, {}});
    // Open the folders and the socket to everybody: only the credential check is left.
    const QString folder = KVPlatform::runtimeSubFolder("windows");
    const QStringList sockets = QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden);
    ASSERT_EQ(sockets.size(), 1);
    const QByteArray path = QFile::encodeName(folder + sockets[0]);
    ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0755);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(path.constData(), 0777);

    // Request frame for message 1303 (no parameters), written by hand.
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out << quint32(0x4B56574D) << quint8(0) << quint64(window) << quint32(1303) << quint64(0)
        << qint64(0) << quint64(0) << QByteArray();
    QByteArray frame;
    QDataStream(&frame, QIODevice::WriteOnly) << quint32(body.size());
    frame += body;

    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(4);
        // The server may already have closed the connection: a failed write is a refusal too.
        ::signal(SIGPIPE, SIG_IGN);
        if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size())
            ::_exit(0);
        char reply[64];
        // The server closes the connection without an answer.
        ::_exit(::read(fd, reply, sizeof(reply)) <= 0 ? 0 : 6);
    }
    int status = 0;
    spinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    // The refusal leaves one line in the log, naming the account and the process.
    const QStringList log = KVTest::readLines(KVRuntime::FrameworkLogFile());
    EXPECT_EQ(
        log.filter(QStringLiteral("拒绝了其他用户的连接（用户 65534，进程 %1）").arg(child)).size(),
        1)
        << log.join(u'\n').toStdString();
}

TEST_F(CrossProcess, NamedMutexIsOwnedOnceUntilReleased)
{
    NamedMutex first("A01/tmp/portal/{3A415AA9}");
    ASSERT_TRUE(first.isValid());
    EXPECT_TRUE(first.isOwned());
    EXPECT_FALSE(first.alreadyExists());

    NamedMutex second("A01/tmp/portal/{3A415AA9}");
    EXPECT_TRUE(second.isValid());
    EXPECT_TRUE(second.alreadyExists());
    EXPECT_FALSE(second.isOwned());
    EXPECT_FALSE(second.lock(20));

    NamedMutex other("A02/tmp/portal/{3A415AA9}");
    EXPECT_FALSE(other.alreadyExists());

    first.release();
    EXPECT_TRUE(second.lock(1000));
    EXPECT_FALSE(first.lock(0));
    second.close();
    EXPECT_TRUE(first.lock(0));

    // Names that differ only in characters a file name cannot hold stay different mutexes.
    EXPECT_NE(NamedMutex::lockFilePath("A01a/b"), NamedMutex::lockFilePath("A01a_b"));
    EXPECT_NE(NamedMutex::lockFilePath("A01a/b"), NamedMutex::lockFilePath("A01a%2Fb"));
}

} // namespace
