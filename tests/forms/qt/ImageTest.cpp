// What only Qt can be asked of an image: the paints that reach its widget, and
// pointer events made up in the test.
#include "ImageFixture.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include <cstdint>

namespace {

using probe::WidgetOf;

class ImageEventTest : public ImageFixture {};

// Counts the paints that reach a widget.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(ImageEventTest, NewPictureRepaintsTheShownImage) {
    form->SetClientWidth(50);
    form->SetClientHeight(50);
    image->SetBounds(0, 0, 19, 13);
    image->SetStretch(true);
    form->Show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    WidgetOf(*image)->installEventFilter(&counter);

    // Within a refresh interval of the form's first paints, the paint waits for
    // the next slot.
    image->Picture().Assign(Pattern(19, 13));

    EXPECT_TRUE(probe::PumpUntil([&] { return counter.paints >= 1; }));
}

struct MouseLog {
    int moves = 0;
    int leaves = 0;
    int x = -1, y = -1;
    TShiftState shift;
};

TEST_F(ImageEventTest, PointerMovesAndLeavingReachTheHandlers) {
    image->SetBounds(2, 2, 190, 130);
    MouseLog log;
    image->OnMouseMove = [&](TObject* sender, TShiftState shift, int x, int y) {
        EXPECT_EQ(sender, image);
        ++log.moves;
        log.shift = shift;
        log.x = x;
        log.y = y;
    };
    image->OnMouseLeave = [&](TObject* sender) {
        EXPECT_EQ(sender, image);
        ++log.leaves;
    };
    QWidget* widget = WidgetOf(*image);

    // No button held: the move arrives only because the image tracks the mouse.
    QMouseEvent hover(QEvent::MouseMove, QPointF(17.5, 40), widget->mapToGlobal(QPointF(17.5, 40)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    EXPECT_EQ(log.moves, 1);
    EXPECT_EQ(log.x, 17);
    EXPECT_EQ(log.y, 40);
    EXPECT_TRUE(log.shift.Empty());

    QMouseEvent drag(QEvent::MouseMove, QPointF(3, 4), widget->mapToGlobal(QPointF(3, 4)), Qt::NoButton,
                     Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(widget, &drag);
    EXPECT_EQ(log.moves, 2);
    EXPECT_EQ(log.shift, (TShiftState{ssShift, ssLeft}));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
    EXPECT_EQ(log.leaves, 1);
    EXPECT_EQ(log.moves, 2);
}

// On a Wayland desktop the window system may not say that the pointer left, or
// that it came back; the desktop's own word on where the pointer is then does,
// once each way, after the event that brought it.
TEST_F(ImageEventTest, APointerSeenByTheDesktopLeavesAndEntersTheImageOnce) {
    image->SetBounds(2, 2, 190, 130);
    form->Show();
    ASSERT_TRUE(probe::PumpUntil([&] { return WidgetOf(*image)->isVisible(); }));
    MouseLog log;
    image->OnMouseLeave = [&](TObject*) { ++log.leaves; };
    image->OnMouseMove = [&](TObject*, TShiftState, int x, int y) {
        ++log.moves;
        log.x = x;
        log.y = y;
    };
    QWidget* widget = WidgetOf(*image);
    // The desktop counts physical pixels; Qt's places are scaled on a 192-dpi screen.
    const qreal ratio = widget->devicePixelRatioF();
    const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
    const auto physical = [&](QPoint logical) {
        return QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio));
    };
    const auto seenAt = [&](QPoint screen) {
        const QPoint p = physical(screen);
        Application->PointerSeenAt(p.x(), p.y());
        QCoreApplication::processEvents();
    };

    QMouseEvent hover(QEvent::MouseMove, QPointF(10, 10), widget->mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    seenAt(corner + QPoint(189, 129));
    EXPECT_EQ(log.moves, 1) << "the window system's move only";
    EXPECT_EQ(log.leaves, 0) << "still on the image's last pixel";

    const QPoint justRight = physical(corner + QPoint(190, 0));
    Application->PointerSeenAt(justRight.x(), justRight.y());
    EXPECT_EQ(log.leaves, 0) << "not while the event that saw it is still at hand";
    QCoreApplication::processEvents();
    EXPECT_EQ(log.leaves, 1);
    seenAt(corner + QPoint(500, 0));
    EXPECT_EQ(log.leaves, 1) << "once";

    seenAt(corner + QPoint(30, 40));
    EXPECT_EQ(log.moves, 2) << "back on the image";
    EXPECT_EQ(log.x, 30);
    EXPECT_EQ(log.y, 40);
    seenAt(corner + QPoint(31, 40));
    EXPECT_EQ(log.moves, 2) << "the window system's moves say the rest";
}

} // namespace
