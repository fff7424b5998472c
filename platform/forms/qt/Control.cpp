/*
 * Carries a control's settings to its QWidget: TControlHandle's methods forward parent, bounds,
 * font, colours and focus to the widget they hold. The helpers before them build a QFont from a
 * TFont, work out line metrics and translate Qt modifiers and buttons into a TShiftState. Except
 * in SetTabOrder, a method called once the widget is gone does nothing or answers false.
 */
#include "QtBackend.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPalette>
#include <QRawFont>

#include <algorithm>

namespace forms_qt {

QFont ToQFont(const TFont& font) {
    QFont result(QString::fromStdString(font.Name()));
    // Qt refuses a pixel size of zero or less, so such a height becomes 1.
    result.setPixelSize(std::max(1, font.Height()));
    result.setBold(font.Bold());
    return result;
}

// Ascent and descent come from the font's OS/2 table (usWinAscent at byte 74, usWinDescent at 76);
// without a usable table Qt's values stand. The third field stays Qt's ascent either way.
LineMetrics LineMetricsOf(const QFont& font) {
    const QFontMetrics qt(font);
    LineMetrics metrics{qt.ascent(), qt.descent(), qt.ascent()};
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    const qreal unitsPerEm = raw.unitsPerEm();
    if (os2.size() < 78 || unitsPerEm <= 0)
        return metrics;
    // The table is big-endian, and the casts keep bytes from 0x80 up from being sign-extended
    // where char is signed.
    const auto word = [&os2](int offset) {
        return (static_cast<unsigned char>(os2[offset]) << 8) | static_cast<unsigned char>(os2[offset + 1]);
    };
    // With 2048 units per em at 16 pixels, 1854 units give 14.48, rounded to 14.
    const qreal scale = QFontInfo(font).pixelSize() / unitsPerEm;
    metrics.ascent = qRound(word(74) * scale);
    metrics.descent = qRound(word(76) * scale);
    return metrics;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier)
        shift << ssShift;
    if (modifiers & Qt::AltModifier)
        shift << ssAlt;
    if (modifiers & Qt::ControlModifier)
        shift << ssCtrl;
    if (buttons & Qt::LeftButton)
        shift << ssLeft;
    if (buttons & Qt::RightButton)
        shift << ssRight;
    if (buttons & Qt::MiddleButton)
        shift << ssMiddle;
    return shift;
}

} // namespace forms_qt

// ---- TControlHandle -----------------------------------------------------------

TControlHandle& TControl::Handle() const {
    return static_cast<TControlHandle&>(Peer());
}

// Qt hides a widget whose parent changes, so it must be made visible again afterwards.
bool TControlHandle::SetParent(TControlPeer* parent) {
    if (!widget)
        return false;
    // Deleting the widget later takes it out of its parent widget as well.
    widget->setParent(parent ? static_cast<TControlHandle*>(parent)->widget.data() : nullptr);
    return true;
}

void TControlHandle::SetBounds(int left, int top, int width, int height) {
    if (widget)
        widget->setGeometry(left, top, width, height);
}

void TControlHandle::SetFont(const TFont& font, bool inherited) {
    // A font with nothing set resolves entirely from the parent.
    if (widget)
        widget->setFont(inherited ? QFont() : forms_qt::ToQFont(font));
}

void TControlHandle::SetVisible(bool visible) {
    // Without a parent a control's widget would become a window of its own.
    if (widget && control->Parent())
        widget->setVisible(visible);
}

void TControlHandle::SetEnabled(bool enabled) {
    if (widget)
        widget->setEnabled(enabled);
}

// Only the roles this control sets are ours; the rest come from the parent.
void TControlHandle::SetColors(const TControlColors& colors) {
    if (!widget)
        return;
    // Starting from an empty palette drops a colour set earlier once the control no longer owns
    // it.
    QPalette palette;
    if (colors.ownBackground)
        palette.setColor(widget->backgroundRole(), forms_qt::ToQColor(colors.background));
    if (colors.ownText) {
        palette.setColor(QPalette::WindowText, forms_qt::ToQColor(colors.text));
        palette.setColor(QPalette::Text, forms_qt::ToQColor(colors.text));
    }
    widget->setPalette(palette);
    if (colors.ownBackground)
        widget->setAutoFillBackground(true);
}

bool TControlHandle::Focused() const {
    return widget && widget->hasFocus();
}

void TControlHandle::SetFocus() {
    // This reason is not among those on which the edit field calls TEditAccess::Entered, so focus
    // set here does not trigger it.
    if (widget)
        widget->setFocus(Qt::OtherFocusReason);
}

bool TControlHandle::TabStop() const {
    // A bit test, because StrongFocus and WheelFocus include TabFocus as well.
    return widget && (widget->focusPolicy() & Qt::TabFocus);
}

void TControlHandle::Invalidate() {
    if (widget)
        widget->update();
}

// Qt keeps one focus chain for the whole window.
void TControlHandle::SetTabOrder(std::span<TControlPeer* const>, std::span<TControlPeer* const> formChain) {
    // Links neighbours front to back: A, B, C gives A-B, then B-C. Fewer than two controls link
    // nothing.
    for (std::size_t i = 1; i < formChain.size(); ++i)
        QWidget::setTabOrder(static_cast<TControlHandle*>(formChain[i - 1])->widget.data(),
                             static_cast<TControlHandle*>(formChain[i])->widget.data());
}
