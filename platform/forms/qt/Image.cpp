#include "QtBackend.h"

#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

using forms_qt::WidgetOf;

namespace {

class ImageWidget final : public QWidget {
  public:
    explicit ImageWidget(TImage* image) : image_(image) {
        // Moves must arrive without a button held: they tell that the pointer is here.
        setMouseTracking(true);
    }

    // A stretched picture covers every pixel, so nothing behind it needs painting.
    void UpdateOpacity() {
        setAttribute(Qt::WA_OpaquePaintEvent, image_->Stretch() && !image_->Picture().Bitmap().Empty());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const TBitmap& bitmap = image_->Picture().Bitmap();
        if (bitmap.Empty())
            return;
        // The bitmap's rows are already 0x00RRGGBB, so Qt can read them in place.
        const QImage picture(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                             static_cast<qsizetype>(bitmap.Width()) * 4, QImage::Format_RGB32);
        QPainter painter(this);
        // No smoothing: scaled pixels become sharp blocks, also at a device pixel
        // ratio above 1 where even the unstretched picture is scaled.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (image_->Stretch())
            painter.drawImage(rect(), picture);
        else
            painter.drawImage(QPoint(0, 0), picture);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (image_->OnMouseMove) {
            const QPointF at = event->position();
            const int x = static_cast<int>(std::floor(at.x()));
            const int y = static_cast<int>(std::floor(at.y()));
            const TShiftState shift = forms_qt::ShiftStateOf(event->modifiers(), event->buttons());
            InvokeHandler([&] { image_->OnMouseMove(image_, shift, x, y); });
        }
        QWidget::mouseMoveEvent(event);
    }

    void enterEvent(QEnterEvent* event) override {
        if (image_->OnMouseEnter)
            InvokeHandler([&] { image_->OnMouseEnter(image_); });
        QWidget::enterEvent(event);
    }

    void leaveEvent(QEvent* event) override {
        if (image_->OnMouseLeave)
            InvokeHandler([&] { image_->OnMouseLeave(image_); });
        QWidget::leaveEvent(event);
    }

  private:
    TImage* image_;
};

} // namespace

TImage::TImage(TComponent* owner)
    : TGraphicControl(owner, std::make_unique<TControlHandle>(new ImageWidget(this))) {
    picture_.OnChange = [this] {
        if (auto* widget = WidgetOf<ImageWidget>(*this)) {
            widget->UpdateOpacity();
            widget->update();
        }
    };
}

TImage::~TImage() {
    picture_.OnChange = nullptr;
}

void TImage::SetStretch(bool stretch) {
    if (stretch == stretch_)
        return;
    stretch_ = stretch;
    auto* widget = WidgetOf<ImageWidget>(*this);
    widget->UpdateOpacity();
    widget->update();
}
