// A desktop portal of the test's own on the session bus, with a connection of its
// own: it offers what a test sets, answers each request with a Response signal
// as the real one does, and keeps what it was asked.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariantMap>

#include <vector>

struct FakeStream {
    uint node;
    int x, y, width, height;
};

class FakePortal final : public QDBusVirtualObject {
    Q_OBJECT
  public:
    FakePortal();
    ~FakePortal() override;

    // What it offers and answers; the defaults grant everything.
    bool hasRemoteDesktop = true;
    uint deviceTypes = 7;
    uint sourceTypes = 3;
    uint cursorModes = 7;
    uint startResponse = 0;
    uint grantedDevices = 2;
    std::vector<FakeStream> streams{{44, 0, 0, 1024, 768}, {45, 1024, 0, 800, 600}};
    bool streamPositions = true; // KDE's portal gives none
    bool refuseMoves = false;    // as GNOME's does for a session without the pointer

    // What it was asked: the options of each request by method, the moves (refused
    // or not), closes.
    std::vector<std::pair<QString, QVariantMap>> requests;
    struct Move {
        QString session;
        uint stream;
        double x, y;
    };
    std::vector<Move> moves;
    std::vector<QString> closed;
    QString sessionHandle;

    // Ends the session from the desktop's side, as when the user stops sharing.
    void EndSession();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  private:
    void Respond(const QDBusMessage& call, const QVariantMap& options, uint code, const QVariantMap& results);

    QDBusConnection bus_;
    int pipe_[2] = {-1, -1};
};

// GNOME's display configuration (mutter's org.gnome.Mutter.DisplayConfig), of
// which the program reads only which logical monitor is primary and where.
struct FakeLogicalMonitor {
    int x, y;
    bool primary;
};

class FakeDisplayConfig final : public QDBusVirtualObject {
    Q_OBJECT
  public:
    explicit FakeDisplayConfig(std::vector<FakeLogicalMonitor> logicalMonitors);
    ~FakeDisplayConfig() override;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  private:
    std::vector<FakeLogicalMonitor> logicalMonitors_;
    QDBusConnection bus_;
};
