// A form's windows paint at the display's pace while what they show changes on
// every tick: the controls take each change at once (their texts are there for
// screen readers and the program), the paints come once per refresh interval
// with the newest of them. The form's pacer runs on a clock and a timer the
// test drives, at 16 ms a refresh.
#include "ImageFixture.h"
#include "ManualSchedule.h"
#include "forms/Label.h"
#include "forms/Timer.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace {

using std::chrono::milliseconds;

class PacedPaintTest : public ImageFixture {
  protected:
    PacedPaintTest() : schedule(milliseconds(16)) {
        image->SetBounds(10, 10, 40, 40);
        image->SetStretch(true);
        label = new TLabel(form);
        label->SetParent(form);
        label->SetBounds(10, 60, 100, 13);
        pacer = TFormAccess::Pacer(*form);
    }
    ~PacedPaintTest() override {
        if (pacer)
            pacer->UseSchedule(nullptr);
    }

    // Shows the form, waits for its first paints, then hands its pacer to the
    // test's schedule.
    void ShowPaced() {
        ASSERT_NE(pacer, nullptr);
        imageWatch.emplace(*image, [this] { paintedPicture = ShownPicture(); });
        labelWatch.emplace(*label, [this] { paintedCaption = probe::ShownText(*label); });
        form->Show();
        ASSERT_TRUE(probe::PumpUntil([&] { return ImagePaints() > 0 && LabelPaints() > 0; }));
        pacer->UseSchedule(&schedule);
        schedule.Drive(*pacer);
        // What the backend's own schedule held has just been let through.
        probe::Settle();
    }

    // Shows the form on the backend's own clock and timer, and waits for its first paints.
    void ShowOnOwnSchedule() {
        ASSERT_NE(pacer, nullptr);
        imageWatch.emplace(*image, [this] { paintedPicture = ShownPicture(); });
        form->Show();
        ASSERT_TRUE(probe::PumpUntil([&] { return ImagePaints() > 0; }));
    }

    // What a tick of the program does: a new picture, a new caption. Captions of
    // four digits keep the label's width, which a move of a window would repaint.
    void Tick(std::uint32_t n) {
        TBitmap picture(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                picture.ScanLine(y)[x] = n;
        image->Picture().Assign(picture);
        label->SetCaption(std::to_string(n));
    }

    int ImagePaints() const { return imageWatch->Count(); }
    int LabelPaints() const { return labelWatch->Count(); }

    std::uint32_t ShownPicture() const {
        const TBitmap& bitmap = image->Picture().Bitmap();
        return bitmap.Empty() ? 0 : bitmap.ScanLine(0)[0];
    }

    // Whether a paint asked for now has been held for the slot: the backend has
    // handed the request to the pacer.
    bool Held() {
        return probe::PumpUntil([&] { return pacer->Waiting(); });
    }

    ManualSchedule schedule;
    TLabel* label = nullptr;
    TPaintPacer* pacer = nullptr;
    std::uint32_t paintedPicture = 0;
    std::string paintedCaption;
    std::optional<probe::PaintWatch> imageWatch;
    std::optional<probe::PaintWatch> labelWatch;
};

// A change after a quiet interval paints at once: no slot is waited for.
TEST_F(PacedPaintTest, ChangeAfterAQuietIntervalPaintsAtOnce) {
    ShowPaced();
    for (std::uint32_t n = 1001; n <= 1003; ++n) {
        const int before = ImagePaints();
        Tick(n);
        ASSERT_TRUE(probe::PumpUntil([&] { return ImagePaints() > before; })) << "tick " << n;
        EXPECT_EQ(paintedPicture, n);
        EXPECT_FALSE(pacer->Waiting());
        schedule.Advance(milliseconds(16)); // the timer never fires: nothing waits
    }
    EXPECT_EQ(schedule.Armed(), 0);
}

// A repaint the program did not ask for (a caret's blink) paints at once and
// opens no interval: a change right after it still paints at once.
TEST_F(PacedPaintTest, ARepaintOfTheWindowsOwnLeavesTheNextChangeUnpaced) {
    ShowPaced();
    Tick(1001);
    ASSERT_TRUE(probe::PumpUntil([&] { return paintedPicture == 1001; }));
    schedule.Advance(milliseconds(20));
    for (std::uint32_t n = 1002; n <= 1003; ++n) {
        const int labels = LabelPaints();
        probe::RepaintOnItsOwn(*label);
        ASSERT_TRUE(probe::PumpUntil([&] { return LabelPaints() > labels; })) << "tick " << n;
        schedule.Advance(milliseconds(2));
        const int images = ImagePaints();
        Tick(n);
        ASSERT_TRUE(probe::PumpUntil([&] { return ImagePaints() > images; })) << "tick " << n;
        EXPECT_EQ(paintedPicture, n);
        EXPECT_FALSE(pacer->Waiting());
        schedule.Advance(milliseconds(20));
    }
    EXPECT_EQ(schedule.Armed(), 0);
}

// Ticks every millisecond: the first paints at once, the rest wait for the slot,
// which paints once, with the last picture and caption; the texts follow every
// tick meanwhile.
TEST_F(PacedPaintTest, TicksFasterThanTheRefreshPaintTheNewestAtTheSlot) {
    ShowPaced();
    Tick(1001);
    ASSERT_TRUE(probe::PumpUntil([&] { return paintedPicture == 1001 && paintedCaption == "1001"; }));
    for (int slot = 0; slot < 2; ++slot) {
        const int images = ImagePaints();
        const int labels = LabelPaints();
        std::uint32_t n = 0;
        for (int tick = 1; tick <= 10; ++tick) {
            schedule.Advance(milliseconds(1));
            n = static_cast<std::uint32_t>(1001 + slot * 100 + tick);
            Tick(n);
            ASSERT_TRUE(Held()) << "tick " << n;
            EXPECT_EQ(label->Caption(), std::to_string(n));
            EXPECT_EQ(probe::ShownText(*label), std::to_string(n));
        }
        probe::Settle();
        EXPECT_EQ(ImagePaints(), images) << "painted before the slot";
        EXPECT_EQ(LabelPaints(), labels) << "painted before the slot";

        ASSERT_TRUE(schedule.FireSlot());
        ASSERT_TRUE(probe::PumpUntil([&] { return ImagePaints() > images && LabelPaints() > labels; }));
        EXPECT_EQ(paintedPicture, n);
        EXPECT_EQ(paintedCaption, std::to_string(n));
        EXPECT_FALSE(pacer->Waiting());
    }
}

// On the backend's own timer: each burst's last change is painted, the slot
// coming again and again. (Whether a change waited depends on how fast this
// machine runs the burst; that it is painted does not.)
TEST_F(PacedPaintTest, OnTheBackendsOwnTimerEachBurstsLastChangeIsPainted) {
    ShowOnOwnSchedule();
    for (std::uint32_t burst = 1; burst <= 5; ++burst) {
        const std::uint32_t last = 1000 * burst + 3;
        for (std::uint32_t n = last - 3; n <= last; ++n)
            Tick(n);
        ASSERT_TRUE(probe::PumpUntil([&] { return paintedPicture == last && !pacer->Waiting(); }))
            << "burst " << burst << " shows " << paintedPicture;
    }
}

// The program's own timer, every millisecond, each tick a change: one paint
// per interval. Each tick ends on the clock's next millisecond, which may reach
// the slot; the handler is slow enough that the next tick is already waiting
// when the slot lets its paint through, and that tick must wait for the next
// slot rather than paint as part of the slot's.
TEST_F(PacedPaintTest, ATimerTickingEveryMillisecondPaintsOncePerInterval) {
    ShowPaced();
    constexpr int Ticks = 160; // 10 intervals
    auto* timer = new TTimer(form);
    timer->SetInterval(1);
    int ticks = 0;
    const int before = ImagePaints();
    timer->OnTimer = [&](TObject*) {
        if (ticks == Ticks) {
            timer->SetEnabled(false);
            return;
        }
        ++ticks;
        Tick(static_cast<std::uint32_t>(1000 + ticks));
        std::this_thread::sleep_for(milliseconds(2)); // a slow tick, not a wait
        schedule.Advance(milliseconds(1));
    };
    ASSERT_TRUE(probe::PumpUntil([&] { return ticks == Ticks; }));
    probe::Settle();
    // The first change at once, then one at each slot.
    EXPECT_LE(ImagePaints() - before, Ticks / 16 + 2);
    schedule.Advance(milliseconds(16));
    ASSERT_TRUE(probe::PumpUntil([&] { return paintedPicture == 1000 + Ticks; })) << paintedPicture;
}

} // namespace
