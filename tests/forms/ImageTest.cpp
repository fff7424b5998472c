#include "FormsTestSupport.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include <cstdint>

namespace {

// Neighbouring pixels always differ, so any blending shows.
std::uint32_t SourcePixel(int x, int y) {
    return (static_cast<std::uint32_t>(x * 37 & 0xFF) << 16) |
           (static_cast<std::uint32_t>(y * 53 & 0xFF) << 8) | static_cast<std::uint32_t>((x + y) * 11 & 0xFF);
}

TBitmap Pattern(int width, int height) {
    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.ScanLine(y)[x] = SourcePixel(x, y);
    return bitmap;
}

std::uint32_t Rgb(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFFu;
}

class ImageTest : public FormsTest {
  protected:
    ImageTest() {
        image = new TImage(form);
        image->SetParent(form);
    }

    TImage* image = nullptr;
};

struct StretchCase {
    const char* name;
    int pictureWidth, pictureHeight;
    int controlWidth, controlHeight;
};

void PrintTo(const StretchCase& row, std::ostream* out) {
    *out << row.name;
}

class ImageStretchTest : public ImageTest, public testing::WithParamInterface<StretchCase> {};

// Every device pixel shows exactly one picture pixel: the one it falls on.
TEST_P(ImageStretchTest, StretchRepeatsPixelsWithoutBlending) {
    const StretchCase& row = GetParam();
    image->SetBounds(2, 2, row.controlWidth, row.controlHeight);
    image->SetStretch(true);
    image->Picture().Assign(Pattern(row.pictureWidth, row.pictureHeight));

    const QImage shown = Grab(*image);
    const qreal scale = shown.devicePixelRatio();
    const int deviceWidth = qRound(row.controlWidth * scale);
    const int deviceHeight = qRound(row.controlHeight * scale);
    ASSERT_EQ(shown.size(), QSize(deviceWidth, deviceHeight));
    int wrong = 0;
    for (int y = 0; y < deviceHeight; ++y)
        for (int x = 0; x < deviceWidth; ++x)
            if (Rgb(shown, x, y) !=
                SourcePixel(x * row.pictureWidth / deviceWidth, y * row.pictureHeight / deviceHeight))
                ++wrong;
    EXPECT_EQ(wrong, 0) << "at a device pixel ratio of " << scale;
}

INSTANTIATE_TEST_SUITE_P(Image, ImageStretchTest,
                         testing::Values(StretchCase{"Magnifier", 190, 130, 190, 130},
                                         StretchCase{"TenTimes", 19, 13, 190, 130},
                                         StretchCase{"Wide", 4, 2, 120, 20}),
                         RowName());

TEST_F(ImageTest, UnstretchedPictureKeepsItsSizeAtTheTopLeft) {
    image->SetBounds(0, 0, 30, 20);
    image->Picture().Assign(Pattern(3, 2));

    const QImage shown = Grab(*image);
    const int scale = qRound(shown.devicePixelRatio());
    for (int y = 0; y < 2 * scale; ++y)
        for (int x = 0; x < 3 * scale; ++x)
            EXPECT_EQ(Rgb(shown, x, y), SourcePixel(x / scale, y / scale)) << x << "," << y;
    EXPECT_EQ(Rgb(shown, 10 * scale, 10 * scale), 0xF0F0F0u) << "the form's face shows around the picture";
}

TEST_F(ImageTest, PictureKeepsItsOwnCopyOfTheBitmap) {
    image->SetBounds(0, 0, 4, 2);
    {
        TBitmap frame = Pattern(4, 2);
        image->Picture().Assign(frame);
        frame.ScanLine(0)[0] = 0x123456;
    }
    EXPECT_EQ(image->Picture().Bitmap().ScanLine(0)[0], SourcePixel(0, 0));
    EXPECT_EQ(Rgb(Grab(*image), 0, 0), SourcePixel(0, 0));
}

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

TEST_F(ImageTest, NewPictureRepaintsTheShownImage) {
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

TEST_F(ImageTest, PointerMovesAndLeavingReachTheHandlers) {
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
