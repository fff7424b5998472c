// A field's key-up through the system's input queue, and characters an input
// method composed.
#include "FormsTestSupport.h"

#include <commctrl.h>
#include <imm.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

class EditInputTest : public FormsTest {
  protected:
    EditInputTest() {
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(26, 16, 63, 21);
    }

    TEdit* edit = nullptr;
};

struct Release {
    WORD key;
    TShiftState shift;
};

// Through the system's queue: a held key repeats its press but is released
// once, both Enter keys release as VK_RETURN, and a release whose press went to
// another field (Enter that closed a box, say) is not this field's.
TEST_F(EditInputTest, KeyUpGivesVirtualKeysOncePerPressInTheFieldThatSawIt) {
    std::vector<Release> releases;
    edit->OnKeyUp = [&](TObject* sender, WORD& key, TShiftState shift) {
        EXPECT_EQ(sender, edit);
        releases.push_back({key, shift});
    };
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(26, 50, 63, 21);
    bool otherSawEnter = false;
    other->OnKeyPress = [&](TObject*, char& key) { otherSawEnter = otherSawEnter || key == '\r'; };
    ShowAndFocus();
    other->SetFocus();
    KeyDown(VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return otherSawEnter; }))
        << "Enter did not reach the other field's OnKeyPress";
    edit->SetFocus();
    KeyUp(VK_RETURN);

    for (int i = 0; i < 4; ++i)
        KeyDown(VK_RETURN);
    KeyUp(VK_RETURN);
    PressKey(VK_RETURN, true); // the numeric keypad's Enter
    KeyDown(VK_SHIFT);
    PressKey('A');
    KeyUp(VK_SHIFT);
    PressKey(VK_F5); // the end marker
    ASSERT_TRUE(PumpUntil([&] { return !releases.empty() && releases.back().key == VK_F5; }));

    std::vector<WORD> keys;
    for (const Release& release : releases)
        keys.push_back(release.key);
    EXPECT_EQ(keys, (std::vector<WORD>{VK_RETURN, VK_RETURN, 'A', VK_SHIFT, VK_F5}));
    ASSERT_EQ(releases.size(), 5u);
    EXPECT_EQ(releases[2].shift, TShiftState{ssShift});
    EXPECT_TRUE(releases[3].shift.Empty());
}

// A coordinate field's filter: digits pass, a comma becomes a point, anything
// else is dropped.
void CoordinateKeys(TObject*, char& key) {
    if (key == ',')
        key = '.';
    else if ((key < '0' || key > '9') && key != '.')
        key = 0;
}

// Version 6 of the common controls while it lives, as the program's manifest
// asks for them: its field inserts composed characters itself, where the older
// one leaves them to the default handling, which posts them back as WM_CHAR.
class CommonControls6 {
  public:
    CommonControls6() {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        path_ = std::wstring(folder) + L"tivorel-controls6-" + std::to_wstring(GetCurrentProcessId()) +
                L".manifest";
        const char manifest[] =
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><dependency>)"
            R"(<dependentAssembly><assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls")"
            R"( version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>)"
            R"(</dependentAssembly></dependency></assembly>)";
        HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;
        DWORD written = 0;
        WriteFile(file, manifest, sizeof manifest - 1, &written, nullptr);
        CloseHandle(file);
        ACTCTXW request{};
        request.cbSize = sizeof request;
        request.lpSource = path_.c_str();
        context_ = CreateActCtxW(&request);
        if (context_ != INVALID_HANDLE_VALUE && !ActivateActCtx(context_, &cookie_)) {
            ReleaseActCtx(context_);
            context_ = INVALID_HANDLE_VALUE;
        }
    }
    ~CommonControls6() {
        if (context_ != INVALID_HANDLE_VALUE) {
            DeactivateActCtx(0, cookie_);
            ReleaseActCtx(context_);
        }
        DeleteFileW(path_.c_str());
    }
    CommonControls6(const CommonControls6&) = delete;
    CommonControls6& operator=(const CommonControls6&) = delete;

    bool Active() const { return context_ != INVALID_HANDLE_VALUE; }

  private:
    std::wstring path_;
    HANDLE context_ = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie_ = 0;
};

// Wine 8's field leaves WM_IME_CHAR and a composition's result to the default
// handling, which hands them back as WM_IME_CHAR and then WM_CHAR; the field of
// Windows and of later Wine inserts them itself. This stands for the second kind,
// under the field the system made.
WNDPROC systemEdit = nullptr;

LRESULT CALLBACK InsertsComposedText(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_IME_CHAR)
        return CallWindowProcW(systemEdit, window, WM_CHAR, wParam, lParam);
    if (message == WM_IME_COMPOSITION && (lParam & GCS_RESULTSTR)) {
        HIMC context = ImmGetContext(window);
        const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
        std::wstring result(bytes > 0 ? static_cast<std::size_t>(bytes) / sizeof(wchar_t) : 0, L'\0');
        ImmGetCompositionStringW(context, GCS_RESULTSTR, result.data(), static_cast<DWORD>(bytes > 0 ? bytes : 0));
        ImmReleaseContext(window, context);
        CallWindowProcW(systemEdit, window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(result.c_str()));
        return 0;
    }
    return CallWindowProcW(systemEdit, window, message, wParam, lParam);
}

struct FieldKind {
    std::string name;
    bool insertsComposedText;
};

void PrintTo(const FieldKind& kind, std::ostream* out) {
    *out << kind.name;
}

// A coordinate field made as the program makes its own, with version 6 of the
// common controls.
class ComposedInputTest : public FormsTest, public testing::WithParamInterface<FieldKind> {
  protected:
    ComposedInputTest() {
        CommonControls6 controls;
        controlsActive = controls.Active();
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(26, 16, 63, 21);
        if (GetParam().insertsComposedText) {
            TControlHandle& handle = edit->Handle();
            systemEdit = std::exchange(handle.systemProcedure, InsertsComposedText);
        }
    }

    void SetUp() override {
        ASSERT_TRUE(controlsActive) << "no activation context for the common controls";
        // Only version 6 takes a cue banner: the field is the program's kind.
        ASSERT_TRUE(SendMessageW(WindowOf(*edit), EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(L"x")));
    }

    bool controlsActive = false;
    TEdit* edit = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Fields, ComposedInputTest,
                         testing::Values(FieldKind{"Wine8", false}, FieldKind{"InsertsComposedText", true}),
                         RowName());

// Characters an input method sends one by one meet the filter as typed ones do.
TEST_P(ComposedInputTest, ImeCharactersPassTheKeyFilter) {
    int calls = 0;
    edit->OnKeyPress = [&](TObject* sender, char& key) {
        ++calls;
        CoordinateKeys(sender, key);
    };
    ShowAndFocus();
    const std::wstring sent = L"4x5,\u00e9\U0001F600" L"6";
    for (wchar_t unit : sent)
        SendMessageW(WindowOf(*edit), WM_IME_CHAR, unit, 1);
    Application->ProcessMessages();
    EXPECT_EQ(edit->Text(), "45.6");
    EXPECT_EQ(calls, 7) << "the handler sees each character once";
}

// The result of a composition, which the field would insert on its own.
TEST_P(ComposedInputTest, ResultPassesTheKeyFilter) {
    int calls = 0;
    edit->OnKeyPress = [&](TObject* sender, char& key) {
        ++calls;
        CoordinateKeys(sender, key);
    };
    ShowAndFocus();
    edit->SetText("1");
    probe::PutCaretAtEnd(*edit);
    HWND window = WindowOf(*edit);
    HIMC context = ImmGetContext(window);
    if (!context)
        GTEST_SKIP() << "no input context for the field";
    std::wstring composed = L"2b,3";
    const BOOL set = ImmSetCompositionStringW(context, SCS_SETSTR, composed.data(),
                                              static_cast<DWORD>(composed.size() * sizeof(wchar_t)), nullptr, 0);
    const BOOL done = set && ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
    ImmReleaseContext(window, context);
    if (!done)
        GTEST_SKIP() << "the input method takes no composition from the program";
    ASSERT_TRUE(PumpUntil([&] { return edit->Text() != "1"; })) << "the composition never landed";
    Application->ProcessMessages();
    EXPECT_EQ(edit->Text(), "12.3");
    EXPECT_EQ(TextOf(window), L"12.3");
    EXPECT_EQ(calls, 4) << "the handler sees each character once";
}

} // namespace
