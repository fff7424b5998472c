#include "QtBackend.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPalette>
#include <QRawFont>

#include <algorithm>

using forms_qt::WidgetOf;

namespace forms_qt {

QFont ToQFont(const TFont& font) {
    QFont result(QString::fromStdString(font.Name()));
    result.setPixelSize(std::max(1, font.Height()));
    result.setBold(font.Bold());
    return result;
}

LineMetrics LineMetricsOf(const QFont& font) {
    const QFontMetrics qt(font);
    LineMetrics metrics{qt.ascent(), qt.descent(), qt.ascent()};
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    const qreal unitsPerEm = raw.unitsPerEm();
    if (os2.size() < 78 || unitsPerEm <= 0)
        return metrics;
    const auto word = [&os2](int offset) {
        return (static_cast<unsigned char>(os2[offset]) << 8) | static_cast<unsigned char>(os2[offset + 1]);
    };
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

// ---- TControl ---------------------------------------------------------------

TControl::TControl(TComponent* owner, std::unique_ptr<TControlHandle> handle)
    : TComponent(owner), handle_(std::move(handle)) {
    font_.OnChange = [this] {
        if (inheritingFont_)
            return;
        parentFont_ = false;
        ApplyFont();
    };
}

TControl::~TControl() {
    DestroyComponents();
    // Deleting the widget takes it out of its parent widget as well.
    if (parent_)
        parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_)
        return;
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = parent;
    QWidget* widget = WidgetOf(*this);
    if (!widget)
        return;
    widget->setParent(parent ? WidgetOf(*parent) : nullptr);
    if (!parent)
        return;
    parent->InsertControl(this);
    ApplyBounds();
    if (parentFont_)
        InheritFont(parent->Font());
    widget->setVisible(visible_);
}

void TControl::UpdateBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    UpdateBounds(left, top, width, height);
    ApplyBounds();
}

void TControl::ApplyBounds() {
    if (QWidget* widget = WidgetOf(*this))
        widget->setGeometry(left_, top_, width_, height_);
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    QWidget* widget = WidgetOf(*this);
    // Without a parent a control's widget would become a window of its own.
    if (widget && (parent_ || dynamic_cast<TForm*>(this)))
        widget->setVisible(visible);
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (QWidget* widget = WidgetOf(*this))
        widget->setEnabled(enabled);
}

void TControl::SetColor(TColor color) {
    color_ = color;
    ownColor_ = true;
    ApplyPalette();
    if (QWidget* widget = WidgetOf(*this))
        widget->setAutoFillBackground(true);
}

// Only the roles this control sets are ours; the rest come from the parent.
void TControl::ApplyPalette() {
    QWidget* widget = WidgetOf(*this);
    if (!widget)
        return;
    QPalette palette;
    if (ownColor_)
        palette.setColor(widget->backgroundRole(), forms_qt::ToQColor(color_));
    if (!parentFont_) {
        palette.setColor(QPalette::WindowText, forms_qt::ToQColor(font_.Color()));
        palette.setColor(QPalette::Text, forms_qt::ToQColor(font_.Color()));
    }
    widget->setPalette(palette);
}

void TControl::SetParentFont(bool parentFont) {
    if (parentFont == parentFont_)
        return;
    parentFont_ = parentFont;
    if (parentFont_ && parent_)
        InheritFont(parent_->Font());
    ApplyFont();
}

void TControl::ApplyFont() {
    if (QWidget* widget = WidgetOf(*this)) {
        // A font with nothing set resolves entirely from the parent.
        widget->setFont(parentFont_ ? QFont() : forms_qt::ToQFont(font_));
        ApplyPalette();
    }
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (TControl* child : self->controls_)
            if (child->parentFont_)
                child->InheritFont(font_);
}

// Copies the parent's font into ours for reading; the widget follows its parent's
// font by itself.
void TControl::InheritFont(const TFont& from) {
    inheritingFont_ = true;
    font_.SetName(from.Name());
    // The resolution first, then the height in pixels as it stands: going through
    // points would round most heights (14 px at 96 dpi is 10.5 pt) to another.
    font_.SetPixelsPerInch(from.PixelsPerInch());
    font_.SetHeight(from.Height());
    font_.SetBold(from.Bold());
    font_.SetColor(from.Color());
    inheritingFont_ = false;
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (TControl* child : self->controls_)
            if (child->parentFont_)
                child->InheritFont(font_);
}

// ---- TWinControl ------------------------------------------------------------

bool TWinControl::Focused() const {
    QWidget* widget = WidgetOf(*this);
    return widget && widget->hasFocus();
}

void TWinControl::SetFocus() {
    if (QWidget* widget = WidgetOf(*this))
        widget->setFocus(Qt::OtherFocusReason);
}

void TWinControl::CollectFocusChain(std::vector<TWinControl*>& chain) const {
    for (TWinControl* child : tabList_) {
        QWidget* widget = WidgetOf(*child);
        if (widget && (widget->focusPolicy() & Qt::TabFocus))
            chain.push_back(child);
        child->CollectFocusChain(chain);
    }
}

// Tab walks the windowed controls depth first, each parent's children in their
// TabOrder, so the order inside a group box stays together.
void TWinControl::UpdateFocusChain() {
    const TWinControl* root = this;
    while (root->Parent())
        root = root->Parent();
    std::vector<TWinControl*> chain;
    root->CollectFocusChain(chain);
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(WidgetOf(*chain[i - 1]), WidgetOf(*chain[i]));
}
