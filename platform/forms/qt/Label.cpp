#include "QtBackend.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

namespace {

// A QLabel, so that screen readers read the caption as they read any label.
class LabelWidget final : public QLabel {
  public:
    explicit LabelWidget(TLabel& label) : label_(label) {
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
            TLabelAccess::FontChanged(label_);
        }
    }

  private:
    // The text sits on the baseline a Windows label would use, inside the same height.
    void UpdateLineMetrics() {
        const forms_qt::LineMetrics metrics = forms_qt::LineMetricsOf(font());
        lineHeight_ = metrics.Height();
        setContentsMargins(0, metrics.BaselineShift(), 0, 0);
    }

    TLabel& label_;
    int lineHeight_ = 0;
};

class LabelHandle final : public TControlHandle {
  public:
    explicit LabelHandle(TLabel& label) : TControlHandle(label, new LabelWidget(label)) {}

    void SetText(std::string_view caption) override {
        static_cast<QLabel*>(widget.data())->setText(forms_qt::ToQString(caption));
    }

    // An empty label keeps the size of a blank, so it does not vanish.
    TTextExtent Measure(std::string_view caption) override {
        const auto* label = static_cast<const LabelWidget*>(widget.data());
        if (!label)
            return {};
        const QString text = caption.empty() ? QStringLiteral(" ") : label->text();
        return {true, false, label->fontMetrics().horizontalAdvance(text), label->LineHeight()};
    }
};

} // namespace

std::unique_ptr<TControlPeer> forms_backend::NewLabelPeer(TLabel& label) {
    return std::make_unique<LabelHandle>(label);
}
