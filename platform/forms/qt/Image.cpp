#include "QtBackend.h"

#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <cmath>
#include <optional>
#include <set>

namespace {

class ImageWidget;

// Every image, and those that have the pointer as far as anyone told.
std::set<ImageWidget*>& AllImages() {
    static std::set<ImageWidget*> images;
    return images;
}
std::set<ImageWidget*>& WithPointer() {
    static std::set<ImageWidget*> images;
    return images;
}

class ImageWidget final : public QWidget {
  public:
    explicit ImageWidget(TImage& image) : image_(image) {
        // Moves must arrive without a button held: they tell that the pointer is here.
        setMouseTracking(true);
        AllImages().insert(this);
    }
    ~ImageWidget() override {
        AllImages().erase(this);
        WithPointer().erase(this);
    }

    // Where a screen point, in physical pixels from the primary monitor's corner,
    // lies on the image, if it does.
    std::optional<QPoint> At(int x, int y) const {
        if (!isVisible())
            return std::nullopt;
        const qreal ratio = devicePixelRatioF();
        const QScreen* primary = QGuiApplication::primaryScreen();
        const QPoint origin = primary ? primary->geometry().topLeft() : QPoint();
        const QPointF topLeft = QPointF(mapToGlobal(QPoint(0, 0)) - origin) * ratio;
        const QPointF local = (QPointF(x + 0.5, y + 0.5) - topLeft) / ratio;
        if (!QRectF(QPointF(0, 0), QSizeF(size())).contains(local))
            return std::nullopt;
        return QPoint(static_cast<int>(std::floor(local.x())), static_cast<int>(std::floor(local.y())));
    }

    // What the window system did not say: the pointer came, or left.
    void Seen(std::optional<QPoint> at) {
        if (at && !WithPointer().contains(this)) {
            WithPointer().insert(this);
            TImageAccess::MouseMove(image_, TShiftState{}, at->x(), at->y());
        } else if (!at && WithPointer().erase(this)) {
            TImageAccess::MouseLeave(image_);
        }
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
        WithPointer().insert(this);
        const QPointF at = event->position();
        TImageAccess::MouseMove(image_, forms_qt::ShiftStateOf(event->modifiers(), event->buttons()),
                                static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
        QWidget::mouseMoveEvent(event);
    }

    void enterEvent(QEnterEvent* event) override {
        WithPointer().insert(this);
        TImageAccess::MouseEnter(image_);
        QWidget::enterEvent(event);
    }

    void leaveEvent(QEvent* event) override {
        WithPointer().erase(this);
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

// After the event at hand, so that a tick that saw the point is over before the
// image hears of it.
void forms_qt::PointerSeenAt(int x, int y) {
    for (ImageWidget* image : AllImages()) {
        const std::optional<QPoint> at = image->At(x, y);
        if (at.has_value() == WithPointer().contains(image))
            continue;
        QMetaObject::invokeMethod(
            image,
            [image = QPointer<ImageWidget>(image), at] {
                if (image)
                    image->Seen(at);
            },
            Qt::QueuedConnection);
    }
}

std::unique_ptr<TControlPeer> forms_backend::NewImagePeer(TImage& image) {
    return std::make_unique<ImageHandle>(image);
}
