#include "QtBackend.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

using forms_qt::WidgetOf;

struct TLabelAccess {
    static void FontChanged(TLabel& label) { label.AdjustSize(); }
};

namespace {

// A QLabel, so that screen readers read the caption as they read any label.
class LabelWidget final : public QLabel {
  public:
    explicit LabelWidget(TLabel* label) : label_(label) {
        // Plain text skips the rich-text guess that setText would make every time.
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setMargin(0);
        setIndent(0);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        UpdateLineMetrics();
    }

    int LineHeight() const { return lineHeight_; }

  protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            UpdateLineMetrics();
            TLabelAccess::FontChanged(*label_);
        }
    }

  private:
    // The text sits on the baseline a Windows label would use, inside the same height.
    void UpdateLineMetrics() {
        const forms_qt::LineMetrics metrics = forms_qt::LineMetricsOf(font());
        lineHeight_ = metrics.Height();
        setContentsMargins(0, metrics.BaselineShift(), 0, 0);
    }

    TLabel* label_;
    int lineHeight_ = 0;
};

} // namespace

TLabel::TLabel(TComponent* owner)
    : TGraphicControl(owner, std::make_unique<TControlHandle>(new LabelWidget(this))) {
    AdjustSize();
}

TLabel::~TLabel() = default;

void TLabel::SetCaption(std::string_view caption) {
    // The readouts are set on every tick, mostly to the text they already show.
    if (caption == caption_)
        return;
    caption_ = caption;
    WidgetOf<QLabel>(*this)->setText(forms_qt::ToQString(caption_));
    AdjustSize();
}

void TLabel::SetAutoSize(bool autoSize) {
    if (autoSize == autoSize_)
        return;
    autoSize_ = autoSize;
    AdjustSize();
}

void TLabel::AdjustSize() {
    auto* widget = WidgetOf<LabelWidget>(*this);
    if (!autoSize_ || !widget)
        return;
    // An empty label keeps the size of a blank, so it does not vanish.
    const QString text = caption_.empty() ? QStringLiteral(" ") : widget->text();
    SetBounds(Left(), Top(), widget->fontMetrics().horizontalAdvance(text), widget->LineHeight());
}
