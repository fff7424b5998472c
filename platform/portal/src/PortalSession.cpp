#include "portal/PortalSession.h"

#include "portal/PrimaryMonitor.h"
#include "portal/StartReply.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <unistd.h>

namespace portal {

namespace {

const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString DesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString ScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

constexpr uint MonitorSource = 1;
constexpr uint CursorMetadata = 4;
constexpr uint Granted = 0;
constexpr uint Cancelled = 1;

// The portal answers simple calls at once; the dialog waits for the user, who
// may take a while but not forever.
constexpr int QuickMs = 30'000;
constexpr int DialogMs = 10 * 60'000;

std::string Text(const QString& s) {
    return s.toStdString();
}

// Every reply and signal comes through the event loop, so each wait runs a loop
// of its own until the answer is in or the time is up.
std::optional<QDBusMessage> Call(const QDBusConnection& bus, const QDBusMessage& message,
                                 std::string& error) {
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, QuickMs));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec();
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        error = Text(message.interface() + QLatin1Char('.') + message.member()) + ": " +
                Text(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
        return std::nullopt;
    }
    return reply;
}

std::optional<uint> Property(const QDBusConnection& bus, const QString& interface, const QString& name,
                             std::string& error) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        Service, DesktopPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({interface, name});
    const auto reply = Call(bus, get, error);
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    return reply->arguments().first().value<QDBusVariant>().variant().toUInt();
}

// Catches the one Response signal of a request.
class ResponseWaiter final : public QObject {
    Q_OBJECT
  public:
    bool Listen(const QDBusConnection& bus, const QString& path) {
        return QDBusConnection(bus).connect(Service, path, QStringLiteral("org.freedesktop.portal.Request"),
                                            QStringLiteral("Response"), this,
                                            SLOT(OnResponse(uint, QVariantMap)));
    }

    bool Wait(int milliseconds) {
        if (answered)
            return true;
        QEventLoop loop;
        connect(this, &ResponseWaiter::Answered, &loop, &QEventLoop::quit);
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        return answered;
    }

    bool answered = false;
    uint response = 2;
    QVariantMap results;

  signals:
    void Answered();

  public slots:
    void OnResponse(uint code, const QVariantMap& values) {
        response = code;
        results = values;
        answered = true;
        emit Answered();
    }
};

} // namespace

// Hears the portal say that the session is over, or go away with it.
class SessionWatcher final : public QObject {
    Q_OBJECT
  public:
    bool Listen(const QDBusConnection& bus, const QString& path) {
        portal_ =
            std::make_unique<QDBusServiceWatcher>(Service, bus, QDBusServiceWatcher::WatchForUnregistration);
        connect(portal_.get(), &QDBusServiceWatcher::serviceUnregistered, this, [this] { closed = true; });
        return QDBusConnection(bus).connect(Service, path, QStringLiteral("org.freedesktop.portal.Session"),
                                            QStringLiteral("Closed"), this, SLOT(OnClosed(QVariantMap)));
    }

    bool closed = false;

  public slots:
    void OnClosed(const QVariantMap&) { closed = true; }

  private:
    std::unique_ptr<QDBusServiceWatcher> portal_;
};

// Hears the portal's answers to pointer moves, which come after the handler that
// made the jump has returned. A refused move is said once on stderr: the user
// sees the pointer stay put, and the reason is the same for every later jump.
class MoveReplies final : public QObject {
  public:
    void Watch(const QDBusPendingCall& call) {
        auto* watcher = new QDBusPendingCallWatcher(call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            if (!done->isError() || said_)
                return;
            said_ = true;
            const QDBusError error = done->error();
            std::fprintf(stderr, "tivorel: the desktop portal did not move the pointer: %s\n",
                         Text(error.message().isEmpty() ? error.name() : error.message()).c_str());
        });
    }

  private:
    bool said_ = false;
};

namespace {

// The portal answers a request with a signal on a path made of our bus name and
// a token of our choosing; the program listens there before it asks, so that no
// answer comes too early to be heard.
std::optional<QVariantMap> Request(const QDBusConnection& bus, const QString& interface,
                                   const QString& method, QVariantList arguments, QVariantMap options,
                                   int milliseconds, const std::string& what, std::string& error) {
    static int counter = 0;
    const QString token = QStringLiteral("tivorel%1").arg(++counter);
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = DesktopPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    ResponseWaiter waiter;
    if (!waiter.Listen(bus, path)) {
        error = what + ": cannot listen for the portal's answer";
        return std::nullopt;
    }
    options.insert(QStringLiteral("handle_token"), token);
    arguments << options;
    QDBusMessage message = QDBusMessage::createMethodCall(Service, DesktopPath, interface, method);
    message.setArguments(arguments);
    if (!Call(bus, message, error))
        return std::nullopt;
    if (!waiter.Wait(milliseconds)) {
        error = what + ": the desktop portal did not answer";
        return std::nullopt;
    }
    if (waiter.response == Cancelled) {
        error = what + ": the request was refused";
        return std::nullopt;
    }
    if (waiter.response != Granted) {
        error = what + ": the desktop portal ended the request";
        return std::nullopt;
    }
    return waiter.results;
}

void Close(const QDBusConnection& bus, const std::string& handle) {
    if (handle.empty())
        return;
    const QDBusMessage close = QDBusMessage::createMethodCall(
        Service, QString::fromStdString(handle), QStringLiteral("org.freedesktop.portal.Session"),
        QStringLiteral("Close"));
    QDBusConnection(bus).call(close, QDBus::NoBlock);
}

} // namespace

std::unique_ptr<PortalSession> PortalSession::Open(std::string& error) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        error = "no D-Bus session bus";
        return nullptr;
    }
    // What the portal offers decides before the user is asked anything.
    const auto devices = Property(bus, RemoteDesktop, QStringLiteral("AvailableDeviceTypes"), error);
    if (!devices) {
        error = "the desktop portal has no remote desktop (" + error + ")";
        return nullptr;
    }
    if (!(*devices & PointerDevice)) {
        error = "the desktop portal's remote desktop cannot move the pointer";
        return nullptr;
    }
    const auto sources = Property(bus, ScreenCast, QStringLiteral("AvailableSourceTypes"), error);
    const auto cursors = Property(bus, ScreenCast, QStringLiteral("AvailableCursorModes"), error);
    if (!sources || !cursors) {
        error = "the desktop portal has no screen cast (" + error + ")";
        return nullptr;
    }
    if (!(*sources & MonitorSource)) {
        error = "the desktop portal's screen cast cannot show monitors";
        return nullptr;
    }
    if (!(*cursors & CursorMetadata)) {
        error = "the desktop portal's screen cast does not tell where the pointer is (no cursor metadata)";
        return nullptr;
    }

    std::unique_ptr<PortalSession> session(new PortalSession);
    session->moveReplies_ = std::make_unique<MoveReplies>();
    const auto created = Request(bus, RemoteDesktop, QStringLiteral("CreateSession"), {},
                                 {{QStringLiteral("session_handle_token"), QStringLiteral("tivorel")}},
                                 QuickMs, "session", error);
    if (!created)
        return nullptr;
    session->handle_ = Text(created->value(QStringLiteral("session_handle")).toString());
    if (session->handle_.empty()) {
        error = "session: the desktop portal named no session";
        return nullptr;
    }
    // Listening from here on, so that a session ended while the dialog was up
    // is not taken for one that lasts.
    session->watcher_ = std::make_unique<SessionWatcher>();
    if (!session->watcher_->Listen(bus, QString::fromStdString(session->handle_))) {
        error = "session: cannot listen for the session's end";
        return nullptr;
    }
    const QVariant handle = QVariant::fromValue(QDBusObjectPath(QString::fromStdString(session->handle_)));
    if (!Request(bus, RemoteDesktop, QStringLiteral("SelectDevices"), {handle},
                 {{QStringLiteral("types"), QVariant::fromValue(PointerDevice)}}, QuickMs, "pointer", error))
        return nullptr;
    if (!Request(bus, ScreenCast, QStringLiteral("SelectSources"), {handle},
                 {{QStringLiteral("types"), QVariant::fromValue(MonitorSource)},
                  {QStringLiteral("multiple"), true},
                  {QStringLiteral("cursor_mode"), QVariant::fromValue(CursorMetadata)}},
                 QuickMs, "monitors", error))
        return nullptr;
    const auto started = Request(bus, RemoteDesktop, QStringLiteral("Start"), {handle, QString()}, {},
                                 DialogMs, "screen sharing", error);
    if (!started)
        return nullptr;
    StartReply reply = ReadStartReply(*started);
    if (!reply.refusal.empty()) {
        error = reply.refusal;
        return nullptr;
    }
    session->streams_ = std::move(reply.streams);
    session->pointer_ = reply.pointer;
    session->primaryCorner_ = PrimaryMonitorCorner().value_or(desktop::LogicalPoint{});
    return session;
}

PortalSession::~PortalSession() {
    if (!Closed())
        Close(QDBusConnection::sessionBus(), handle_);
}

bool PortalSession::Closed() const {
    return watcher_ && watcher_->closed;
}

int PortalSession::TakePipeWireConnection() {
    QDBusMessage open = QDBusMessage::createMethodCall(Service, DesktopPath, ScreenCast,
                                                       QStringLiteral("OpenPipeWireRemote"));
    open.setArguments({QVariant::fromValue(QDBusObjectPath(QString::fromStdString(handle_))), QVariantMap{}});
    std::string error;
    const auto reply = Call(QDBusConnection::sessionBus(), open, error);
    if (!reply || reply->arguments().isEmpty())
        return -1;
    const auto fd = reply->arguments().first().value<QDBusUnixFileDescriptor>();
    // The descriptor object closes its own copy.
    return fd.isValid() ? dup(fd.fileDescriptor()) : -1;
}

bool PortalSession::MovePointer(std::uint32_t node, double logicalX, double logicalY) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Without the pointer the portal only answers with an error, and the move
    // would be taken for one on its way.
    if (!bus.isConnected() || handle_.empty() || Closed() || !pointer_)
        return false;
    QDBusMessage move = QDBusMessage::createMethodCall(Service, DesktopPath, RemoteDesktop,
                                                       QStringLiteral("NotifyPointerMotionAbsolute"));
    move.setArguments({QVariant::fromValue(QDBusObjectPath(QString::fromStdString(handle_))), QVariantMap{},
                       QVariant::fromValue(static_cast<uint>(node)), logicalX, logicalY});
    // A jump is made inside a key's handler while the timer runs: waiting here
    // for the answer would run ticks in the middle of that handler. The answer
    // is heard later, from the event loop.
    const QDBusPendingCall sent = bus.asyncCall(move, QuickMs);
    // An error that is in already is the connection's own, which would not take
    // the message: the portal cannot have answered yet.
    if (sent.isFinished() && sent.isError())
        return false;
    moveReplies_->Watch(sent);
    return true;
}

} // namespace portal

#include "PortalSession.moc"
