#include "CaptionWidths.h"
#include "QtBackend.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>

#include <optional>

namespace {

// A QLabel, so that screen readers read the caption as they read any label.
//
// The readouts change their captions many times a second, and each change costs
// a measure (for the auto size) and a repaint. The measure adds up kept widths
// where it can (CaptionWidths.h); the line is laid out at most once per caption,
// for the paint or for a measure the widths cannot give, where QLabel would shape
// the text again to paint it.
// Like a Windows label that is not transparent, it fills its own background, so
// a repaint of a readout does not repaint the group box or the form behind it.
class LabelWidget final : public QLabel {
  public:
    explicit LabelWidget(TLabel& label) : label_(label) {
        // Plain text skips the rich-text guess that setText would make every time.
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setMargin(0);
        setIndent(0);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_OpaquePaintEvent);
        UpdateLineMetrics();
    }

    int LineHeight() const { return lineHeight_; }

    void SetCaption(const QString& caption) {
        setText(caption);
        line_.reset();
    }

    // The caption's advance, as QFontMetrics::horizontalAdvance gives it.
    int Advance() {
        if (!widths_)
            widths_.emplace(font(), this);
        if (const std::optional<int> advance = widths_->Advance(text()))
            return qRound(*advance / 64.0);
        return qRound(Line().lineAt(0).horizontalAdvance());
    }

  protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            line_.reset();
            widths_.reset();
            UpdateLineMetrics();
            TLabelAccess::FontChanged(label_);
        }
    }

    void paintEvent(QPaintEvent* event) override {
        // A disabled label is drawn the way the style draws it.
        if (!isEnabled()) {
            QPainter(this).fillRect(rect(), palette().brush(backgroundRole()));
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.fillRect(rect(), palette().brush(backgroundRole()));
        if (text().isEmpty())
            return;
        painter.setPen(palette().color(foregroundRole()));
        Line().draw(&painter, contentsRect().topLeft());
    }

  private:
    // One line, unwrapped, at the top left, where QPainter::drawText puts a
    // caption aligned so, whatever the font's leading.
    QTextLayout& Line() {
        if (!line_) {
            line_.emplace(text(), font(), this);
            line_->setCacheEnabled(true);
            forms_qt::LayOutLine(*line_);
        }
        return *line_;
    }

    // The text sits on the baseline a Windows label would use, inside the same height.
    void UpdateLineMetrics() {
        const forms_qt::LineMetrics metrics = forms_qt::LineMetricsOf(font());
        lineHeight_ = metrics.Height();
        setContentsMargins(0, metrics.BaselineShift(), 0, 0);
    }

    TLabel& label_;
    int lineHeight_ = 0;
    std::optional<QTextLayout> line_;
    std::optional<forms_qt::CaptionWidths> widths_;
};

class LabelHandle final : public TControlHandle {
  public:
    explicit LabelHandle(TLabel& label) : TControlHandle(label, new LabelWidget(label)) {}

    void SetText(std::string_view caption) override {
        static_cast<LabelWidget*>(widget.data())->SetCaption(forms_qt::ToQString(caption));
    }

    // An empty label keeps the size of a blank, so it does not vanish.
    TTextExtent Measure(std::string_view caption) override {
        auto* label = static_cast<LabelWidget*>(widget.data());
        if (!label)
            return {};
        const int width =
            caption.empty() ? label->fontMetrics().horizontalAdvance(QStringLiteral(" ")) : label->Advance();
        return {true, false, width, label->LineHeight()};
    }
};

} // namespace

std::unique_ptr<TControlPeer> forms_backend::NewLabelPeer(TLabel& label) {
    return std::make_unique<LabelHandle>(label);
}
