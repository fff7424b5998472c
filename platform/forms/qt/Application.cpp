#include "QtBackend.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

TApplication* Application = nullptr;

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
        std::fputs("tivorel: Wayland session: running on X11 (XWayland); only X11 windows can be sampled\n",
                   stderr);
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

} // namespace

void ReportCurrentException() noexcept {
    if (Application) {
        Application->HandleException();
        return;
    }
    try {
        throw;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tivorel: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "tivorel: unknown error\n");
    }
}

struct TApplication::Impl {
    std::unique_ptr<QApplication> ownApplication;
};

TApplication::TApplication() : TComponent(nullptr), previous_(Application), impl_(std::make_unique<Impl>()) {
    Application = this;
}

TApplication::~TApplication() {
    // Forms and their widgets go before the toolkit they were made with.
    DestroyComponents();
    impl_.reset();
    if (Application == this)
        Application = previous_;
}

void TApplication::Initialize() {
    static int argc = 1;
    static char name[] = "tivorel";
    static char* argv[] = {name, nullptr};
    Initialize(argc, argv);
}

void TApplication::Initialize(int& argc, char** argv) {
    if (!QApplication::instance()) {
        PrepareWindowSystem();
        impl_->ownApplication = std::make_unique<GuardedApplication>(argc, argv);
        QApplication::setStyle(QStringLiteral("Fusion"));
        // The main form decides when the program ends, not the last open window.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    RegisterFonts();
    if (!title_.empty())
        QCoreApplication::setApplicationName(forms_qt::ToQString(title_));
}

bool TApplication::Initialized() const {
    return QApplication::instance() != nullptr;
}

void TApplication::SetTitle(std::string title) {
    title_ = std::move(title);
    // The application name becomes the class of every window (WM_CLASS), which
    // task bars use to name and group a program's windows.
    if (QApplication::instance())
        QCoreApplication::setApplicationName(forms_qt::ToQString(title_));
}

void TApplication::SetIcon(std::span<const std::span<const unsigned char>> pngImages) {
    QIcon icon;
    for (std::span<const unsigned char> png : pngImages) {
        QPixmap pixmap;
        if (pixmap.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG"))
            icon.addPixmap(pixmap);
    }
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

void TApplication::FormCreated(TForm* form) {
    form->AfterConstruction();
    if (!mainForm_)
        mainForm_ = form;
}

void TApplication::Run() {
    if (!mainForm_ || terminated_ || !QApplication::instance())
        return;
    mainForm_->Show();
    if (!terminated_)
        QApplication::exec();
}

void TApplication::Terminate() {
    terminated_ = true;
    // Ends open message boxes as well, the way a quit message ends every loop.
    QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::ShowMessageBox(const std::string& text, TMessageBoxIcon icon) {
    const std::string title = title_.empty() && QApplication::instance()
                                  ? QCoreApplication::applicationName().toStdString()
                                  : title_;
    if (messageBoxHook_) {
        messageBoxHook_(title, text, icon);
        return;
    }
    if (!QApplication::instance()) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        return;
    }
    // An error on every tick would otherwise stack a new box on every tick.
    if (boxOpen_)
        return;
    boxOpen_ = true;
    QWidget* parent = mainForm_ ? forms_qt::WidgetOf(*mainForm_) : nullptr;
    if (parent && !parent->isVisible())
        parent = nullptr;
    // With the main form as its parent the box stays above a stay-on-top window.
    QMessageBox box(ToQtIcon(icon), forms_qt::ToQString(title), forms_qt::ToQString(text), QMessageBox::Ok,
                    parent);
    box.exec();
    boxOpen_ = false;
}
