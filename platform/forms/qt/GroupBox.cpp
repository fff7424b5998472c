#include "Bevel.h"
#include "QtBackend.h"

#include <QEvent>
#include <QGroupBox>
#include <QPaintEvent>

namespace {

// A QGroupBox for its accessible title, painted as the classic etched frame with
// the caption in the box's own font.
class GroupBoxWidget final : public QGroupBox {
  public:
    GroupBoxWidget() : line_(forms_qt::LineMetricsOf(font())) {}

  protected:
    void changeEvent(QEvent* event) override {
        QGroupBox::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            line_ = forms_qt::LineMetricsOf(font());
    }

    // Runs behind every repaint of a label inside the box, so it measures nothing.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const forms_qt::LineMetrics& line = line_;
        const int lineY = line.Height() / 2 - 1;
        const QRect frame(0, lineY, width(), height() - lineY);
        // Etched: a shadow line with a highlight line just inside it.
        painter.setPen(forms_qt::BtnShadow);
        painter.drawRect(frame.adjusted(0, 0, -2, -2));
        painter.setPen(forms_qt::BtnHighlight);
        painter.drawRect(frame.adjusted(1, 1, -1, -1));
        if (title().isEmpty())
            return;
        const QRect caption(8, 0, fontMetrics().horizontalAdvance(title()), line.Height());
        painter.fillRect(caption, palette().window());
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(caption.adjusted(0, line.BaselineShift(), 0, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title());
    }

  private:
    forms_qt::LineMetrics line_;
};

class GroupBoxHandle final : public TControlHandle {
  public:
    explicit GroupBoxHandle(TGroupBox& groupBox) : TControlHandle(groupBox, new GroupBoxWidget) {}

    void SetText(std::string_view caption) override {
        static_cast<QGroupBox*>(widget.data())->setTitle(forms_qt::ToQString(caption));
    }
};

} // namespace

std::unique_ptr<TControlPeer> forms_backend::NewGroupBoxPeer(TGroupBox& groupBox) {
    return std::make_unique<GroupBoxHandle>(groupBox);
}
