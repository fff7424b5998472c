// A D-Bus connection from this process to itself, peer to peer, through which the
// fuzz targets send the replies they build: QtDBus writes them as wire bytes
// and reads them back on the other end as it reads every message from another
// process, so the reader under test gets the same QVariants and QDBusArguments
// that a peer sending those types would give it.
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
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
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
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        {
            QMutexLocker lock(&mutex_);
            arguments_ = message.arguments();
        }
        connection.send(message.createReply());
        return true;
    }
    QVariantList Take() {
        QMutexLocker lock(&mutex_);
        return std::exchange(arguments_, {});
    }

  private:
    QMutex mutex_;
    QVariantList arguments_;
};

// The receiving end runs in a thread of its own, so that a call waits for its
// answer without running this thread's event loop.
class Loopback {
  public:
    Loopback() {
        thread_.start();
        // Messages reach an object in the thread it lives in.
        home_.moveToThread(&thread_);
        receiver_.moveToThread(&thread_);
        QString address;
        QMetaObject::invokeMethod(
            &home_,
            [this, &address] {
                server_ = new QDBusServer(QStringLiteral("unix:tmpdir=/tmp"), &home_);
                QObject::connect(server_, &QDBusServer::newConnection, [this](const QDBusConnection& connection) {
                    QDBusConnection(connection).registerVirtualObject(QStringLiteral("/"), &receiver_);
                    QMutexLocker lock(&mutex_);
                    serverSide_ = connection;
                });
                address = server_->address();
            },
            Qt::BlockingQueuedConnection);
        client_ = QDBusConnection::connectToPeer(address, QStringLiteral("fuzz-loopback"));
        const QDeadlineTimer deadline(30'000);
        while (!Connected() && !deadline.hasExpired())
            QThread::msleep(1);
        if (!client_.isConnected() || !Connected()) {
            std::fprintf(stderr, "reply fuzz: no peer-to-peer D-Bus connection: %s\n",
                         qPrintable(client_.lastError().message()));
            std::abort();
        }
    }

    ~Loopback() {
        thread_.quit();
        thread_.wait();
    }

    // The arguments as the other end read them; none when QtDBus would not send
    // them (a value it cannot write), which no peer could have sent either.
    std::optional<QVariantList> RoundTrip(const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(QString(), QStringLiteral("/"),
                                                              QStringLiteral("fuzz.Reply"), QStringLiteral("Take"));
        message.setArguments(arguments);
        const QDBusMessage reply = client_.call(message, QDBus::Block, 30'000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return receiver_.Take();
    }

  private:
    bool Connected() {
        QMutexLocker lock(&mutex_);
        return serverSide_.has_value();
    }

    QThread thread_;
    QObject home_;
    QDBusServer* server_ = nullptr; // owned by home_, in the thread
    Receiver receiver_;
    QMutex mutex_;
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
