#include "QtBackend.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Qt must not see an exception; one that got this far is reported like any other.
class GuardedApplication final : public QApplication {
  public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            ReportCurrentException();
            return false;
        }
    }
};

bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

std::string lostDisplayName;
QtMessageHandler toolkitMessageHandler = nullptr;

// When the X server goes away, the xcb plugin says so in a line of its own (Xlib
// may add more) and ends the process with exit(), whose destructors then talk to
// the dead connection. The program says it once, in its own words, and ends at once.
void FilterToolkitMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("The X11 connection broke"))) {
        std::fprintf(stderr, "tivorel: lost the connection to the X server '%s'\n", lostDisplayName.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (toolkitMessageHandler)
        toolkitMessageHandler(type, context, message);
}

// GNOME's platform theme (GTK 3) opens a display of its own through Xlib, and
// GDK's handler for its loss ends the process with _exit(1) and no word; when
// the server goes, that connection often notices before Qt's. Xlib's handler
// is the whole process's: the program's own says the loss first.
int ReportLostDisplay(Display*) {
    std::fprintf(stderr, "tivorel: lost the connection to the X server '%s'\n", lostDisplayName.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// The program samples X11 screens, so it runs on xcb even in a Wayland session,
// and it says so once instead of letting Qt abort when there is no display.
void PrepareWindowSystem() {
    const char* requested = std::getenv("QT_QPA_PLATFORM");
    std::string_view platform = requested ? requested : "";
    const std::string_view session =
        EnvironmentSet("XDG_SESSION_TYPE") ? std::getenv("XDG_SESSION_TYPE") : "";
    const bool askedForWayland = platform.find("wayland") != std::string_view::npos;
    const bool wayland = askedForWayland || EnvironmentSet("WAYLAND_DISPLAY") || session == "wayland";
    if (platform.empty() || askedForWayland) {
        // Qt would pick Wayland by itself in a Wayland session.
        if (wayland)
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        platform = "xcb";
    }
    if (wayland && platform.starts_with("xcb"))
        std::fputs("tivorel: Wayland session: the window runs on X11 (XWayland)\n", stderr);
    // Headless platforms (offscreen, minimal, vnc) need no display.
    if (!platform.starts_with("xcb"))
        return;
    const char* display = std::getenv("DISPLAY");
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool usable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!usable) {
        std::fprintf(stderr, "tivorel: cannot open display '%s'\n",
                     display && *display ? display : "(unset)");
        std::exit(1);
    }
    lostDisplayName = display;
    toolkitMessageHandler = qInstallMessageHandler(FilterToolkitMessages);
}

// Tahoma is the window's font; Wine ships it where fontconfig does not look.
void RegisterFonts() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    for (const char* path : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(path)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(path));
}

QMessageBox::Icon ToQtIcon(TMessageBoxIcon icon) {
    switch (icon) {
    case TMessageBoxIcon::Warning:
        return QMessageBox::Warning;
    case TMessageBoxIcon::Information:
        return QMessageBox::Information;
    case TMessageBoxIcon::Error:
        break;
    }
    return QMessageBox::Critical;
}

class ApplicationPeer final : public TApplicationPeer {
  public:
    ~ApplicationPeer() override = default;

    void Initialize(int& argc, char** argv, const std::string& title) override {
        if (!QApplication::instance()) {
            PrepareWindowSystem();
            ownApplication_ = std::make_unique<GuardedApplication>(argc, argv);
            // After the platform theme, which installs GDK's handler as it starts.
            if (!lostDisplayName.empty())
                XSetIOErrorHandler(ReportLostDisplay);
            QApplication::setStyle(QStringLiteral("Fusion"));
            // The main form decides when the program ends, not the last open window.
            QApplication::setQuitOnLastWindowClosed(false);
        }
        RegisterFonts();
        if (!title.empty())
            QCoreApplication::setApplicationName(forms_qt::ToQString(title));
    }

    bool Initialized() const override { return QApplication::instance() != nullptr; }
    bool Ready() const override { return Initialized(); }

    // The application name becomes the class of every window (WM_CLASS), which
    // task bars use to name and group a program's windows.
    void TitleChanged(const std::string& title) override {
        if (QApplication::instance())
            QCoreApplication::setApplicationName(forms_qt::ToQString(title));
    }

    void SetIcon(std::span<const std::span<const unsigned char>> pngImages) override {
        QIcon icon;
        for (std::span<const unsigned char> png : pngImages) {
            QPixmap pixmap;
            if (pixmap.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG"))
                icon.addPixmap(pixmap);
        }
        if (!icon.isNull())
            QApplication::setWindowIcon(icon);
    }

    void Run(bool&) override { QApplication::exec(); }

    // Ends open message boxes as well, the way a quit message ends every loop.
    void Quit() override { QCoreApplication::exit(0); }

    void ProcessMessages(bool&) override { QCoreApplication::processEvents(QEventLoop::AllEvents); }

    std::string DefaultTitle() const override {
        return QApplication::instance() ? QCoreApplication::applicationName().toStdString() : std::string();
    }

    void PointerSeenAt(int x, int y) override { forms_qt::PointerSeenAt(x, y); }

    void ShowMessageBox(TForm* mainForm, const std::string& title, const std::string& text,
                        TMessageBoxIcon icon) override {
        if (!QApplication::instance()) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
            return;
        }
        QWidget* parent = mainForm ? forms_qt::WidgetOf(*mainForm) : nullptr;
        if (parent && !parent->isVisible())
            parent = nullptr;
        // With the main form as its parent the box stays above a stay-on-top window.
        QMessageBox box(ToQtIcon(icon), forms_qt::ToQString(title), forms_qt::ToQString(text),
                        QMessageBox::Ok, parent);
        box.exec();
    }

  private:
    std::unique_ptr<QApplication> ownApplication_;
};

} // namespace

std::unique_ptr<TApplicationPeer> forms_backend::NewApplicationPeer() {
    return std::make_unique<ApplicationPeer>();
}
