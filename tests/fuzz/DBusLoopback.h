// A D-Bus connection from this process to itself, peer to peer, through which the
// fuzz targets send the replies they build: QtDBus writes them as wire bytes
// onto a unix socket and reads them back on the other end as it reads every
// message from another process, so the reader under test gets the same
// QVariants and QDBusArguments that a peer sending those types would give it.
//
// The message is sent one way, with no answer, and the receiving object lives
// in this thread: QtDBus's own thread reads the socket and hands the message
// here as an event, which this thread's event loop delivers. No other thread
// of ours waits or answers, so a round trip is one hop there and one back.
//
// Needs a QCoreApplication.
#pragma once

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QVariantList>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace fuzz {

// The receiving end: keeps the arguments of the message it was sent.
class Receiver final : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        arguments_ = message.arguments();
        return true; // no answer: the sender expects none
    }
    std::optional<QVariantList> Take() { return std::exchange(arguments_, std::nullopt); }

  private:
    std::optional<QVariantList> arguments_;
};

class Loopback {
  public:
    Loopback() {
        server_ = new QDBusServer(QStringLiteral("unix:tmpdir=/tmp"), &home_);
        QObject::connect(server_, &QDBusServer::newConnection, &home_, [this](const QDBusConnection& connection) {
            serverSide_ = connection;
            serverSide_->registerVirtualObject(QStringLiteral("/"), &receiver_);
        });
        client_ = QDBusConnection::connectToPeer(server_->address(), QStringLiteral("fuzz-loopback"));
        const QDeadlineTimer deadline(30'000);
        // processEvents with a time does not wait for events but polls: fine once.
        while (!serverSide_ && client_.isConnected() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        if (!client_.isConnected() || !serverSide_) {
            std::fprintf(stderr, "reply fuzz: no peer-to-peer D-Bus connection: %s\n",
                         qPrintable(client_.lastError().message()));
            std::abort();
        }
    }

    // The arguments as the other end read them; none when QtDBus would not send
    // them (a value it cannot write), which no peer could have sent either.
    std::optional<QVariantList> RoundTrip(const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(QString(), QStringLiteral("/"),
                                                              QStringLiteral("fuzz.Reply"), QStringLiteral("Take"));
        message.setArguments(arguments);
        if (!client_.send(message))
            return std::nullopt;
        // Sleeps until QtDBus's thread hands over an event: processEvents with a
        // time would poll instead, and take the CPU from that thread. A message
        // that never came would end here as a libFuzzer -timeout.
        std::optional<QVariantList> received;
        while (!(received = receiver_.Take()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return received;
    }

  private:
    QObject home_;
    QDBusServer* server_ = nullptr; // owned by home_
    Receiver receiver_;
    std::optional<QDBusConnection> serverSide_;
    QDBusConnection client_{QString()};
};

// The application and the connection, made once for the whole run.
inline Loopback& TheLoopback() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static Loopback loopback;
    return loopback;
}

// That a structure sent through the loopback comes back as a peer's would: a
// QDBusArgument to read, of its own signature.
inline void CheckLoopback(const QVariant& structure, const char* signature) {
    const auto received = TheLoopback().RoundTrip({structure});
    if (!received || received->size() != 1 || !received->at(0).canConvert<QDBusArgument>() ||
        received->at(0).value<QDBusArgument>().currentSignature() != QLatin1String(signature)) {
        std::fprintf(stderr, "reply fuzz: the loopback does not give back a %s as sent\n", signature);
        std::abort();
    }
}

} // namespace fuzz
