#include "QtBackend.h"

#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

class ImageWidget final : public QWidget {
  public:
    explicit ImageWidget(TImage& image) : image_(image) {
        // Moves must arrive without a button held: they tell that the pointer is here.
        setMouseTracking(true);
    }

    // A stretched picture covers every pixel, so nothing behind it needs painting.
    void UpdateOpacity() {
        setAttribute(Qt::WA_OpaquePaintEvent, image_.Stretch() && !image_.Picture().Bitmap().Empty());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const TBitmap& bitmap = image_.Picture().Bitmap();
        if (bitmap.Empty())
            return;
        // The bitmap's rows are already 0x00RRGGBB, so Qt can read them in place.
        const QImage picture(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                             static_cast<qsizetype>(bitmap.Width()) * 4, QImage::Format_RGB32);
        QPainter painter(this);
        // No smoothing: scaled pixels become sharp blocks, also at a device pixel
        // ratio above 1 where even the unstretched picture is scaled.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (image_.Stretch())
            painter.drawImage(rect(), picture);
        else
            painter.drawImage(QPoint(0, 0), picture);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPointF at = event->position();
        TImageAccess::MouseMove(image_, forms_qt::ShiftStateOf(event->modifiers(), event->buttons()),
                                static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
        QWidget::mouseMoveEvent(event);
    }

    void enterEvent(QEnterEvent* event) override {
        TImageAccess::MouseEnter(image_);
        QWidget::enterEvent(event);
    }

    void leaveEvent(QEvent* event) override {
        TImageAccess::MouseLeave(image_);
        QWidget::leaveEvent(event);
    }

  private:
    TImage& image_;
};

class ImageHandle final : public TControlHandle {
  public:
    explicit ImageHandle(TImage& image) : TControlHandle(image, new ImageWidget(image)) {}

    void Invalidate() override {
        if (auto* image = static_cast<ImageWidget*>(widget.data())) {
            image->UpdateOpacity();
            image->update();
        }
    }
};

} // namespace

std::unique_ptr<TControlPeer> forms_backend::NewImagePeer(TImage& image) {
    return std::make_unique<ImageHandle>(image);
}
