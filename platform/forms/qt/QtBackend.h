// What the Qt widgets backend shares between its files. Nothing outside
// platform/forms/qt includes this, except the white-box tests that look at the
// widgets behind the controls (they link tivorel_forms_internals).
#pragma once

#include "forms/Forms.h"
#include "src/Peer.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

// The widget behind a control, and what the forms classes ask of it. The control
// owns it; the widget's own parent only places it, because every control detaches
// its children before its widget goes. Each kind of control derives its own
// handle for what only it does.
struct TControlHandle : TControlPeer {
    TControlHandle(TControl& owner, QWidget* created) : control(&owner), widget(created) {}
    ~TControlHandle() override { delete widget.data(); }

    bool SetParent(TControlPeer* parent) override;
    // Qt scales the window by itself: its units are our 96-dpi units.
    void SetBounds(int left, int top, int width, int height) override;
    void SetText(std::string_view) override {}
    void SetFont(const TFont& font, bool inherited) override;
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void SetColors(const TControlColors& colors) override;
    bool Focused() const override;
    void SetFocus() override;
    bool TabStop() const override;
    void Invalidate() override;
    void SetTabOrder(std::span<TControlPeer* const> children,
                     std::span<TControlPeer* const> formChain) override;

    TControl* control;
    QPointer<QWidget> widget;
};

namespace forms_qt {

template <class W> W* WidgetOf(const TControl& control) {
    return static_cast<W*>(control.Handle().widget.data());
}

inline QWidget* WidgetOf(const TControl& control) {
    return control.Handle().widget.data();
}

inline QColor ToQColor(TColor color) {
    color = ColorToRGB(color);
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

inline QString ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The pixel height is in 96-dpi units, like every other size; Qt scales it with
// the rest of the window.
QFont ToQFont(const TFont& font);

// A text line's extent above and below the baseline as Windows lays it out: from the
// font's usWinAscent and usWinDescent, where Qt may take the smaller typographic
// values. Tahoma at 11 pixels is 13 high that way, as the window's layout expects.
struct LineMetrics {
    int ascent = 0;
    int descent = 0;
    int qtAscent = 0; // where Qt puts the baseline of a line drawn at the top
    int Height() const { return ascent + descent; }
    // How far Qt's line must move down for its baseline to sit where Windows' would.
    int BaselineShift() const { return ascent > qtAscent ? ascent - qtAscent : 0; }
};
LineMetrics LineMetricsOf(const QFont& font);

// Tells each image whose pointer state this screen point (physical pixels from
// the primary monitor's corner) contradicts that the pointer left or came, from
// the event loop.
void PointerSeenAt(int x, int y);

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

// The Windows virtual-key code for a Qt key: letters and digits as their upper-case
// ASCII code, both Enter keys as 13 (VK_RETURN). 0 when there is none.
WORD VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

} // namespace forms_qt
