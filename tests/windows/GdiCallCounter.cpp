/*
 * Builds one wrapper function per counted GDI or user32 function and puts it in the .exe's import
 * slot, so that a call runs through the wrapper, grows a total and goes on to the function the
 * slot held before. The kind of call and its arguments, fixed at compile time for each wrapper,
 * decide which total grows; the thread recorded by the constructor decides whether the call counts
 * as that thread's or as another's. Totals and forwarding addresses are statics shared by all
 * wrappers, which is why only one counter may exist at a time.
 */
#include "GdiCallCounter.h"

#include <atomic>
#include <cstdlib>
#include <tuple>

namespace {

// Atomic because wrappers run on whichever thread makes the call. Nothing sets the totals back to
// zero, so they carry on from one counter to the next, and the count for a stretch of work is the
// difference of two readings.
std::atomic<long> screenReads{0};
std::atomic<long> objectsMade{0};
std::atomic<long> objectsDestroyed{0};
std::atomic<long> pixelCalls{0};
std::atomic<long> screenDcsTaken{0};
std::atomic<long> screenReadsElsewhere{0};
std::atomic<bool> installed{false};
// The wrappers compare each caller with this id; calls from other threads add to the per-function
// counts and, for screen reads, to screenReadsElsewhere, but to no other total.
std::atomic<DWORD> countingThread{0};

enum class Kind {
    Made,      // creates a GDI object
    Destroyed, // deletes one
    PixelSet,  // writes one pixel
    PixelGet,  // reads one pixel: off the screen, or the screen itself
    Blit,      // copies from the source DC, argument Source
    TakeDc,    // hands out a DC of the window in argument Source
};

// What each counted slot held before: the function the wrapper forwards to.
template <int Slot> std::uintptr_t forwardTo = 0;
// How often each counted function was called, for the breakdown.
template <int Slot> std::atomic<long> callsOf{0};

// Null counts as the screen in both uses: as the argument of GetDC and its kin, and as
// WindowFromDC's answer for a display DC that belongs to no window.
bool IsScreenWindow(HWND window) {
    return window == nullptr || window == GetDesktopWindow();
}

// One wrapper per slot, with the signature of the function it stands in for
// (taken with decltype, so naming a function here does not make the .exe import
// it). x64 has one calling convention, so the plain function type fits.
template <int Slot, Kind K, int Source, class Signature> struct Counting;
// Matching on R (*)(A...) takes the return and argument types apart, so Call has the very
// parameters its callers pass. Source is a zero-based argument index: 5 for BitBlt, whose source
// DC is the sixth argument, and 2 for PlgBlt, where it is the third. The constexpr branches matter
// for compiling too, since argument 0 of CreateRectRgn is an int that IsScreenDc could not take.
template <int Slot, Kind K, int Source, class R, class... A> struct Counting<Slot, K, Source, R (*)(A...)> {
    static R Call(A... args) {
        ++callsOf<Slot>;
        if (GetCurrentThreadId() != countingThread) {
            if constexpr (K == Kind::PixelGet) {
                if (IsScreenDc(std::get<0>(std::tie(args...))))
                    ++screenReadsElsewhere;
            } else if constexpr (K == Kind::Blit) {
                if (IsScreenDc(std::get<Source>(std::tie(args...))))
                    ++screenReadsElsewhere;
            }
        } else if constexpr (K == Kind::Made) {
            ++objectsMade;
        } else if constexpr (K == Kind::Destroyed) {
            ++objectsDestroyed;
        } else if constexpr (K == Kind::PixelSet) {
            ++pixelCalls;
        } else if constexpr (K == Kind::PixelGet) {
            // Both totals are of the same type, so the conditional yields the chosen total itself
            // and the increment lands on it.
            ++(IsScreenDc(std::get<0>(std::tie(args...))) ? screenReads : pixelCalls);
        } else if constexpr (K == Kind::Blit) {
            if (IsScreenDc(std::get<Source>(std::tie(args...))))
                ++screenReads;
        } else if constexpr (K == Kind::TakeDc) {
            if (IsScreenWindow(std::get<Source>(std::tie(args...))))
                ++screenDcsTaken;
        }
        // Counting comes first and the real call last, so calls that fail are counted as well, and
        // the last-error value the caller sees is the one the real function left.
        return reinterpret_cast<R (*)(A...)>(forwardTo<Slot>)(args...);
    }
};

// Plain addresses in place of template types, so that one loop can install wrappers of every
// signature.
struct Hook {
    const char* dll;
    const char* function;
    std::uintptr_t* original;
    std::uintptr_t wrapper;
    std::atomic<long>* calls;
};

// The Slot number alone selects forwardTo and callsOf. Two functions sharing a number would
// overwrite each other's forwarding address, which is why the macro below draws a fresh one from
// __COUNTER__ each time.
template <int Slot, Kind K, int Source, class Signature>
Hook MakeHook(const char* dll, const char* function) {
    return {dll, function, &forwardTo<Slot>,
            reinterpret_cast<std::uintptr_t>(&Counting<Slot, K, Source, Signature>::Call), &callsOf<Slot>};
}

// Each use gets a slot of its own.
#define COUNTED(dll, name, kind, source)                                                                     \
    MakeHook<__COUNTER__, Kind::kind, source, decltype(&::name)>(dll, #name)

// Built on the first call and kept for the whole run. An entry the .exe does not import does no
// harm: its Replace returns 0 and the constructor leaves it out of the lists.
const std::vector<Hook>& Hooks() {
    static const std::vector<Hook> hooks{
        COUNTED("gdi32.dll", GetPixel, PixelGet, 0),
        COUNTED("gdi32.dll", SetPixel, PixelSet, 0),
        COUNTED("gdi32.dll", SetPixelV, PixelSet, 0),
        COUNTED("gdi32.dll", BitBlt, Blit, 5),
        COUNTED("gdi32.dll", StretchBlt, Blit, 5),
        COUNTED("gdi32.dll", MaskBlt, Blit, 5),
        COUNTED("gdi32.dll", PlgBlt, Blit, 2),
        COUNTED("gdi32.dll", GdiAlphaBlend, Blit, 5),
        COUNTED("gdi32.dll", GdiTransparentBlt, Blit, 5),
        COUNTED("msimg32.dll", AlphaBlend, Blit, 5),
        COUNTED("msimg32.dll", TransparentBlt, Blit, 5),

        COUNTED("gdi32.dll", CreateCompatibleDC, Made, 0),
        COUNTED("gdi32.dll", CreateDCA, Made, 0),
        COUNTED("gdi32.dll", CreateDCW, Made, 0),
        COUNTED("gdi32.dll", CreateICA, Made, 0),
        COUNTED("gdi32.dll", CreateICW, Made, 0),
        COUNTED("gdi32.dll", CreateDIBSection, Made, 0),
        COUNTED("gdi32.dll", CreateCompatibleBitmap, Made, 0),
        COUNTED("gdi32.dll", CreateBitmap, Made, 0),
        COUNTED("gdi32.dll", CreateBitmapIndirect, Made, 0),
        COUNTED("gdi32.dll", CreateDIBitmap, Made, 0),
        COUNTED("gdi32.dll", CreatePen, Made, 0),
        COUNTED("gdi32.dll", CreatePenIndirect, Made, 0),
        COUNTED("gdi32.dll", ExtCreatePen, Made, 0),
        COUNTED("gdi32.dll", CreateFontA, Made, 0),
        COUNTED("gdi32.dll", CreateFontW, Made, 0),
        COUNTED("gdi32.dll", CreateFontIndirectA, Made, 0),
        COUNTED("gdi32.dll", CreateFontIndirectW, Made, 0),
        COUNTED("gdi32.dll", CreateFontIndirectExW, Made, 0),
        COUNTED("gdi32.dll", CreateSolidBrush, Made, 0),
        COUNTED("gdi32.dll", CreateBrushIndirect, Made, 0),
        COUNTED("gdi32.dll", CreateHatchBrush, Made, 0),
        COUNTED("gdi32.dll", CreatePatternBrush, Made, 0),
        COUNTED("gdi32.dll", CreateDIBPatternBrushPt, Made, 0),
        COUNTED("gdi32.dll", CreateRectRgn, Made, 0),
        COUNTED("gdi32.dll", CreateRectRgnIndirect, Made, 0),
        COUNTED("gdi32.dll", CreateRoundRectRgn, Made, 0),
        COUNTED("gdi32.dll", CreateEllipticRgn, Made, 0),
        COUNTED("gdi32.dll", CreatePolygonRgn, Made, 0),
        COUNTED("gdi32.dll", ExtCreateRegion, Made, 0),
        COUNTED("gdi32.dll", CreatePalette, Made, 0),
        COUNTED("gdi32.dll", DeleteDC, Destroyed, 0),
        COUNTED("gdi32.dll", DeleteObject, Destroyed, 0),

        COUNTED("user32.dll", GetDC, TakeDc, 0),
        COUNTED("user32.dll", GetDCEx, TakeDc, 0),
        COUNTED("user32.dll", GetWindowDC, TakeDc, 0),
    };
    return hooks;
}

#undef COUNTED

} // namespace

std::ostream& operator<<(std::ostream& out, const GdiCalls& calls) {
    return out << "screen reads " << calls.screenReads << ", objects made " << calls.objectsMade
               << ", destroyed " << calls.objectsDestroyed << ", pixel calls " << calls.pixelCalls
               << ", screen DCs taken " << calls.screenDcsTaken << ", screen reads on other threads "
               << calls.screenReadsElsewhere;
}

// The OBJ_DC test has to come before the window test: a memory DC also belongs to no window, and
// the null from WindowFromDC would make it pass for the screen. None of the functions asked here
// is in the hook table, so a wrapper can call this without coming back to itself.
bool IsScreenDc(HDC dc) {
    return dc != nullptr && GetObjectType(dc) == OBJ_DC && IsScreenWindow(WindowFromDC(dc));
}

GdiCallCounter::GdiCallCounter() : patches_(GetModuleHandleW(nullptr)) {
    // With a second counter alive, Replace would find the wrapper in the slot and return it as the
    // original; the wrapper would then forward to itself without end.
    if (installed.exchange(true))
        std::abort();
    // Set before the first slot changes, so that the wrappers have the right thread to compare
    // with from their first call.
    countingThread = GetCurrentThreadId();
    for (const Hook& hook : Hooks()) {
        *hook.original = patches_.Replace(hook.dll, hook.function, hook.wrapper);
        // Zero means that no slot was replaced. Names and call counts are appended together, so
        // the same index refers to the same function in both lists.
        if (*hook.original != 0) {
            counted_.push_back(std::string(hook.dll) + "!" + hook.function);
            calls_.push_back(hook.calls);
        }
    }
}

// The slots are put back after this body has run, when the patches_ member is destroyed.
GdiCallCounter::~GdiCallCounter() {
    installed = false;
}

// Each total is loaded on its own, so calls on other threads can fall between the loads. Readings
// of 9 and later 12 screen reads mean 3 in between.
GdiCalls GdiCallCounter::Calls() const {
    return {screenReads.load(), objectsMade.load(),    objectsDestroyed.load(),
            pixelCalls.load(),  screenDcsTaken.load(), screenReadsElsewhere.load()};
}

std::vector<long> GdiCallCounter::CallsByFunction() const {
    std::vector<long> calls;
    for (const std::atomic<long>* c : calls_)
        calls.push_back(c->load());
    return calls;
}
