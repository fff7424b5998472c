// Hours of use in a few seconds: the real window, shown on Qt's offscreen platform
// over the fake desktop, ticked as fast as it goes while the pointer wanders over
// the whole screen and its edges, onto the magnifier and off it (enlarged and noise
// frames by turns), while the fields are set to numbers, half-typed texts and huge
// pastes and the jump is pressed. Memory must stay flat once everything has been
// seen once.
//
// TIVOREL_SOAK_TICKS sets the number of ticks (bench/soak-long.sh runs a million).
// The tick times go to stdout for the bench scripts; nothing here depends on them.
#include "Form1Fixture.h"

#include "core/TickReadout.h"

#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

#ifdef TIVOREL_SANITIZED
// AddressSanitizer holds freed memory back in a quarantine of hundreds of MB and
// runs ticks some ten times slower: the run is short and checks leaks and errors,
// not the resident size.
constexpr long DefaultTicks = 10000;
constexpr bool CheckResidentSize = false;
#else
constexpr long DefaultTicks = 100000;
constexpr bool CheckResidentSize = true;
#endif

// How many ticks pass between changes of the fields.
constexpr long FieldPeriod = 400;
// How many ticks pass between the pointer going onto the magnifier and off it.
constexpr long HoverPeriod = 150;

long Ticks() {
    const char* value = std::getenv("TIVOREL_SOAK_TICKS");
    const long ticks = value ? std::atol(value) : 0;
    return ticks > 0 ? ticks : DefaultTicks;
}

struct Memory {
    long peakKb = 0;     // VmHWM
    long residentKb = 0; // VmRSS
};

Memory ReadMemory() {
    Memory m;
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:" && status >> value)
            m.peakKb = value;
        else if (key == "VmRSS:" && status >> value)
            m.residentKb = value;
        else
            status.ignore(1 << 10, '\n');
    }
    return m;
}

// What users leave in the fields, one scene per row: numbers, the edges of the
// range, half-typed texts, and pastes of 100 000 digits or of arbitrary bytes,
// alone and in both origin fields at once. Each row is followed by a press of
// Enter, which jumps or fails.
struct Scene {
    std::string originX, originY, offsetX, offsetY;
};

std::vector<Scene> Scenes() {
    const std::string digits(100000, '9');
    std::string bytes(100000, '\0');
    std::mt19937 random(20240607);
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return {
        {"0", "0", "", ""},
        {"120", "-35", "-", "15"},
        {"2147483647", "-2147483648", "1", "-1"},
        {digits, "0", "5", "5"},
        {"-", "", "2147483648", ""},
        {bytes, digits, "1-", "--"},
        {"-0", "1-", " 7", "0"},
        {"0", bytes, "-2147483648", "99999999999"},
        {"\xd9\xa3", "-17", "", "-"},
        {"--", "2147483648", digits, bytes},
    };
}

struct TickTimes {
    long count = 0;
    long overOneMs = 0;
    double totalUs = 0;
    double maxUs = 0;

    void Add(double us) {
        ++count;
        overOneMs += us > 1000;
        totalUs += us;
        maxUs = std::max(maxUs, us);
    }
    void Print(const char* what) const {
        std::printf("soak: %s: %ld ticks, mean %.1f us, max %.1f us, %ld over 1 ms\n", what, count,
                    count ? totalUs / static_cast<double>(count) : 0.0, maxUs, overOneMs);
    }
};

class Soak : public Form1Test {
  protected:
    void PressEnter(TEdit* edit) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, "\r");
            QCoreApplication::sendEvent(WidgetOf(*edit), &key);
        }
    }
};

TEST_F(Soak, TicksKeepMemoryFlatWhileEverythingChanges) {
    // A counter in place of the fixture's list of boxes, which would grow by itself.
    long failedJumps = 0;
    app.SetMessageBoxHook([&](const std::string&, const std::string&, TMessageBoxIcon) { ++failedJumps; });
    Form1->Show();

    const std::vector<Scene> scenes = Scenes();
    const long ticks = Ticks();
    // Every scene has been seen on and off the magnifier, twice over, by then.
    const long warmUp = std::max<long>(ticks / 5, 2 * FieldPeriod * static_cast<long>(scenes.size()));
    ASSERT_LT(warmUp, ticks) << "too few ticks for a warm-up: at least " << warmUp + 1;

    Memory atWarmUp;
    TickTimes usual, longField;
    bool hovering = false;
    long jumps = 0;
    for (long i = 0; i < ticks; ++i) {
        if (i % FieldPeriod == 0) {
            const Scene& scene = scenes[static_cast<std::size_t>(i / FieldPeriod) % scenes.size()];
            Form1->Edit1->SetText(scene.originX);
            Form1->Edit2->SetText(scene.originY);
            Form1->Edit3->SetText(scene.offsetX);
            Form1->Edit4->SetText(scene.offsetY);
            PressEnter((i / FieldPeriod) % 2 ? Form1->Edit3 : Form1->Edit4);
            ++jumps;
        }
        if (i % HoverPeriod == 0) {
            hovering ? LeaveImage() : HoverImage();
            hovering = !hovering;
        }
        // Over the whole grid and 30 pixels past each edge, where the fake desktop
        // keeps the pointer on its border as a real screen does.
        screen.SetPointer(static_cast<int>((i * 7) % (GridWidth + 60)) - Origin.x - 30,
                          static_cast<int>((i * 3) % (GridHeight + 60)) - Origin.y - 30);

        const auto start = std::chrono::steady_clock::now();
        Tick();
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        const bool huge = Form1->Edit1->Text().size() > 1000 || Form1->Edit2->Text().size() > 1000;
        (huge ? longField : usual).Add(us);
        // Painting and the other queued work of a running program.
        if (i % 16 == 0)
            app.ProcessMessages();

        if (i % FieldPeriod == FieldPeriod - 1) {
            // The readouts are those of this very tick, whatever the fields hold.
            const POINT p = screen.Pointer();
            const TPoint pointer{p.x, p.y};
            ASSERT_EQ(Form1->Label6->Caption(), PointerText(pointer)) << "tick " << i;
            ASSERT_EQ(Form1->Label10->Caption(),
                      RelativeText(pointer, Form1->Edit1->Text(), Form1->Edit2->Text()))
                << "tick " << i;
            ASSERT_EQ(Form1->Label5->Caption() == NoSignalText, hovering) << "tick " << i;
        }
        if (i + 1 == warmUp)
            atWarmUp = ReadMemory();
    }
    const Memory atEnd = ReadMemory();

    std::printf("soak: %ld ticks, %ld jumps (%ld failed), warm-up %ld ticks\n", ticks, jumps, failedJumps,
                warmUp);
    std::printf("soak: VmHWM %ld kB after warm-up, %ld kB at the end; VmRSS %ld kB after warm-up, %ld kB at "
                "the end\n",
                atWarmUp.peakKb, atEnd.peakKb, atWarmUp.residentKb, atEnd.residentKb);
    usual.Print("fields of usual length");
    longField.Print("an origin field holding a 100000-character paste");
    EXPECT_GT(failedJumps, 0);
    EXPECT_LT(failedJumps, jumps);
    if (!CheckResidentSize) {
        std::printf("soak: resident size not checked under AddressSanitizer\n");
        return;
    }
    EXPECT_LE(atEnd.peakKb - atWarmUp.peakKb, 1024) << "the peak resident size grew after the warm-up";
    EXPECT_LE(atEnd.residentKb - atWarmUp.residentKb, 1024) << "the resident size grew after the warm-up";
}

} // namespace
