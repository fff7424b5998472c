// Win32's timer messages: the posted ticks, and what else must get through the
// queue between them.
#include "FormsTestSupport.h"

namespace {

using TimerTest = FormsTest;

// However long a handler runs, a single tick is waiting when it ends.
TEST_F(TimerTest, AtMostOneTickWaitsBehindASlowHandler) {
    auto* timer = new TTimer(form);
    timer->SetInterval(1);
    int waiting = -1;
    timer->OnTimer = [&](TObject*) {
        if (waiting >= 0)
            return;
        Sleep(60); // sixty periods
        MSG tick;
        waiting = 0;
        while (PeekMessageW(&tick, nullptr, forms_win32::WM_TIVOREL_TICK, forms_win32::WM_TIVOREL_TICK,
                            PM_REMOVE))
            ++waiting;
        timer->SetEnabled(false);
    };
    ASSERT_TRUE(PumpUntil([&] { return waiting >= 0; }));
    EXPECT_EQ(waiting, 1);
}

// Posted ticks come out of the queue before input and painting: ticks that take
// longer than their period must still leave room for both in the application's
// loop. The handler stands in for the user; a bound on the ticks ends the run.
TEST_F(TimerTest, TicksSlowerThanThePeriodLeaveRoomForTypingAndPainting) {
    TForm* main = nullptr;
    app.CreateForm(main);
    main->SetClientWidth(300);
    main->SetClientHeight(200);
    auto* edit = new TEdit(main);
    edit->SetParent(main);
    edit->SetBounds(10, 10, 100, 21);
    auto* image = new TImage(main);
    image->SetParent(main);
    image->SetBounds(10, 40, 190, 130);
    TBitmap picture(19, 13);
    auto* timer = new TTimer(main);
    timer->SetInterval(1);
    constexpr int MaxTicks = 3000;
    int ticks = 0;
    int typedAt = 0;
    int unpainted = 0;
    timer->OnTimer = [&](TObject*) {
        // What the last tick changed has been painted before this one.
        if (++ticks > 1 && GetUpdateRect(WindowOf(*image), nullptr, FALSE))
            ++unpainted;
        picture.Canvas().SetPixel(0, 0, static_cast<COLORREF>(ticks));
        image->Picture().Assign(picture);
        if (!typedAt && ticks > 5 && GetForegroundWindow() == WindowOf(*main) && edit->Focused()) {
            PressKey('5');
            PressKey('7');
            typedAt = ticks;
        }
        if ((typedAt && edit->Text() == "57" && ticks > typedAt + 5) || ticks == MaxTicks)
            main->Close();
        Sleep(3);
    };
    app.Run();

    EXPECT_NE(typedAt, 0) << "the form never had the keyboard";
    EXPECT_EQ(edit->Text(), "57") << "typing starved by " << ticks << " ticks";
    EXPECT_LT(ticks, MaxTicks);
    EXPECT_EQ(unpainted, 0) << "of " << ticks << " ticks";
}

int dueTimers = 0;
void CALLBACK CountDue(HWND, UINT, UINT_PTR, DWORD) {
    ++dueTimers;
}

// Ticks slower than their period must not starve the other timers, which come
// out of the queue only when nothing is posted: the system's mouse tracking is
// one of them, and without it the pointer never leaves the magnifier.
TEST_F(TimerTest, TicksSlowerThanThePeriodLetOtherTimersFire) {
    TForm* main = nullptr;
    app.CreateForm(main);
    auto* timer = new TTimer(main);
    timer->SetInterval(1);
    constexpr int MaxTicks = 3000;
    int ticks = 0;
    dueTimers = 0;
    const UINT_PTR other = SetTimer(nullptr, 0, 10, &CountDue);
    ASSERT_NE(other, 0u);
    timer->OnTimer = [&](TObject*) {
        if (dueTimers >= 5 || ++ticks == MaxTicks)
            main->Close();
        Sleep(3);
    };
    app.Run();
    KillTimer(nullptr, other);
    EXPECT_GE(dueTimers, 5) << "in " << ticks << " ticks";
}

} // namespace
