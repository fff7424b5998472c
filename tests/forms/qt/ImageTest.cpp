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

    image->Picture().Assign(Pattern(19, 13));
    QCoreApplication::processEvents();

    EXPECT_GE(counter.paints, 1);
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

} // namespace
