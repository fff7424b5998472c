// What the shared forms tests ask of the Qt backend, answered from the widgets
// behind the controls.
#pragma once

#include "qt/QtBackend.h"

#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QtTest/QTest>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace probe {

// Runs the event loop until done() holds or the bound runs out; false in the
// second case. A slow machine only takes longer.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::seconds bound = std::chrono::seconds(20)) {
    return QTest::qWaitFor(done, static_cast<int>(std::chrono::milliseconds(bound).count()));
}

inline QWidget* WidgetOf(const TControl& control) {
    return forms_qt::WidgetOf(control);
}

// Makes the shown form the window with the keyboard.
inline bool Activate(const TForm& form) {
    QApplication::setActiveWindow(WidgetOf(form));
    return PumpUntil([&] { return QApplication::activeWindow() == WidgetOf(form); });
}

inline bool Exists(const TControl& control) {
    return WidgetOf(control) != nullptr;
}

inline bool IsShown(const TControl& control) {
    return WidgetOf(control)->isVisible();
}

// What the user reads on the control: a window's title, a field's or label's text.
inline std::string ShownText(const TControl& control) {
    QWidget* widget = WidgetOf(control);
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text().toStdString();
    if (auto* field = qobject_cast<QLineEdit*>(widget))
        return field->text().toStdString();
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title().toStdString();
    return widget->windowTitle().toStdString();
}

struct Place {
    int left, top, width, height;
    bool operator==(const Place&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << p.width << "x" << p.height << " at " << p.left << "," << p.top;
}

// Where the control sits in its parent's client area.
inline Place PlaceOf(const TControl& control) {
    const QRect rect = WidgetOf(control)->geometry();
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

inline bool PlacedIn(const TControl& child, const TControl& parent) {
    return WidgetOf(child)->parentWidget() == WidgetOf(parent);
}

struct ShownFont {
    std::string name;
    int height; // pixels
    bool bold;
};

inline ShownFont FontOf(const TControl& control) {
    const QFont font = WidgetOf(control)->font();
    return {font.family().toStdString(), font.pixelSize(), QFontInfo(font).bold()};
}

// The user's Tab, or Shift+Tab, in the window with the keyboard.
inline void PressTab(bool shift = false) {
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClick(focus, Qt::Key_Tab, shift ? Qt::ShiftModifier : Qt::NoModifier);
}

inline void PutCaretAtEnd(const TEdit& edit) {
    static_cast<QLineEdit*>(WidgetOf(edit))->end(false);
}

// Types into the field as the keyboard would, a key per character. QTest types
// ASCII only; other characters arrive as a keyboard layout sends them, one event
// per character, a surrogate pair included.
inline void Type(const TEdit& edit, std::string_view utf8) {
    QWidget* widget = WidgetOf(edit);
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        if (units == 1 && text.at(i).unicode() < 0x80) {
            QTest::keyClick(widget, static_cast<char>(text.at(i).unicode()));
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(i, units));
            QCoreApplication::sendEvent(widget, &press);
        }
        i += units;
    }
}

// What a control shows, in device pixels as 0xRRGGBB, and how many device pixels
// make one unit.
struct Shown {
    int width = 0, height = 0;
    double scale = 1;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

inline Shown Capture(const TControl& control) {
    const QImage image = WidgetOf(control)->grab().toImage();
    Shown shown{image.width(), image.height(), image.devicePixelRatio(), {}};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            shown.pixels.push_back(image.pixel(x, y) & 0xFFFFFFu);
    return shown;
}

} // namespace probe

namespace probe {

// Handles what is waiting now, the paints it asks for included.
inline void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A repaint the widget asks for itself, as a field's caret blinking or an
// uncovered part does, not through the program.
inline void RepaintOnItsOwn(const TControl& control) {
    WidgetOf(control)->update();
}

// Counts the paints of a control's window, running onPaint as each begins (what
// the control holds then is what the paint shows).
class PaintWatch final : public QObject {
  public:
    explicit PaintWatch(const TControl& control, std::function<void()> onPaint = {})
        : widget_(WidgetOf(control)), onPaint_(std::move(onPaint)) {
        widget_->installEventFilter(this);
    }
    ~PaintWatch() override {
        if (widget_)
            widget_->removeEventFilter(this);
    }

    int Count() const { return count_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            ++count_;
            if (onPaint_)
                onPaint_();
        }
        return false;
    }

  private:
    QPointer<QWidget> widget_;
    std::function<void()> onPaint_;
    int count_ = 0;
};

} // namespace probe
