// The toolbar images on frmEvent's strip (their look under the pointer and
// the button, the commands their clicks post, the lock's refusals) and the
// about box (caption, texts, the link's highlight, OK).
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/core_state.h"
#include "core/due_scan.h"
#include "core/event_table.h"
#include "core/test_support.h"
#include "mainwin/about_box_win32.h"
#include "mainwin/main_window_rules.h"
#include "mainwin/main_window_win32.h"
#include "mainwin/toolbar_model.h"
#include "mainwin/toolbar_win32.h"
#include "resource.h"
#include "win/message_pump_win32.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::MarlekResources;
using test::NoFiles;
using test::NoWindows;
using test::TextOf;

// The frame styles as ints, so they can be compared directly with the int that ToolbarImageLook
// returns.
constexpr int kRaised = int(FrameStyle::Raised), kSunken = int(FrameStyle::Sunken), kFlat = int(FrameStyle::Flat);

// Waits measure real time, so the click's short wait ends.
class RealTicks : public test::FakeClock {
public:
    // Only TickMs reads the real tick count; the rest of the fake clock stays as FakeClock has it.
    std::uint64_t TickMs() const override { return ::GetTickCount64(); }
};

// Builds a real main window whose hooks only record: commands land in `commands`, help requests in
// `helpCalls`, so clicks can be checked without opening anything.
class ToolbarAboutTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    Core& core = f.core;
    RealTicks clock;
    Win32MessagePump pump;
    LoggingDispatcher dispatcher;
    NoWindows windows;
    NoFiles files;
    DueScanServices dueScan{dispatcher, windows, files};
    MainWindowOptions options;
    std::vector<int> commands;
    std::vector<std::pair<unsigned, unsigned long>> helpCalls;
    HWND hwnd = nullptr;
    HWND bar = nullptr;

    void SetUp() override {
        // The menu resources have to load before a main window can be created, so every test stops
        // here without them.
        ASSERT_NE(MarlekResources(), nullptr) << "no menu resources: build Marlek first (error " << ::GetLastError() << ")";
        core.svc.clock = &clock;
        core.svc.pump = &pump;
        core.settings.DataFilePath = f.folder.dir();
        core.settings.DataFileName = "event.edf";
        core.settings.useTips = false;
        core.settings.Confirm = 0;
        // The table holds a single fresh event record while the window is created.
        core.EventTable.Replace(EventList(1, NewEventRecord()));
        options.instance = ::GetModuleHandleA(nullptr);
        options.resources = MarlekResources();
        options.dueScan = &dueScan;
        options.hooks.command = [this](int id) { commands.push_back(id); };
        options.hooks.showHelp = [this](unsigned c, unsigned long d) { helpCalls.emplace_back(c, d); };
        hwnd = CreateMainWindow(core, options);
        ASSERT_NE(hwnd, nullptr) << "error " << ::GetLastError();
        bar = ::GetDlgItem(hwnd, IDC_TOOLBAR_STRIP);
        ASSERT_NE(bar, nullptr);
        // A short pump lets the window handle the messages queued while it was being created
        // before any test sends its own.
        PumpFor(50);
    }
    void TearDown() override {
        // Closes the window only if it still exists, in case a test destroyed it.
        if (hwnd && ::IsWindow(hwnd)) CloseMainWindowForExit(hwnd);
    }

    // Each image is a child of the strip with id kToolbarImageIdBase plus its index.
    HWND Image(int i) const { return ::GetDlgItem(bar, kToolbarImageIdBase + i); }
    std::vector<int> Looks() const {
        std::vector<int> looks;
        for (int i = 0; i < kToolbarImageCount; ++i) looks.push_back(ToolbarImageLook(bar, i));
        return looks;
    }
    // The expected looks: every image flat except `image`, which gets `look`; an image of -1
    // leaves them all flat.
    std::vector<int> OnlyFramed(int image, int look) const {
        std::vector<int> looks(kToolbarImageCount, kFlat);
        if (image >= 0) looks[std::size_t(image)] = look;
        return looks;
    }
    // The predicate never holds, so PumpUntil pumps for the whole `ms` and returns false; one more
    // PumpPending then handles whatever arrived at the very end.
    void PumpFor(DWORD ms) {
        PumpUntil([] { return false; }, ms);
        pump.PumpPending();
    }
    // `done` is tested before the deadline on each round, so it can return true even at the last
    // moment; between rounds MsgWaitForMultipleObjects sleeps up to 10 ms but wakes early on any
    // input.
    bool PumpUntil(const std::function<bool()>& done, DWORD ms = 3000) {
        const ULONGLONG end = ::GetTickCount64() + ms;
        while (!done()) {
            if (::GetTickCount64() >= end) return false;
            pump.PumpPending();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }
};

// Screen order is 0, 1, 6, 2, 3, 4, 5, so image 6 sits between 1 and 2. The window's right edge is
// exclusive, hence r.right - 1 is compared with the frame's right edge.
TEST_F(ToolbarAboutTest, ImagesSitOnTheStripInScreenOrder) {
    int lastLeft = -1;
    for (int image : {0, 1, 6, 2, 3, 4, 5}) {
        HWND w = Image(image);
        ASSERT_NE(w, nullptr) << "image " << image;
        RECT r;
        ::GetWindowRect(w, &r);
        ::MapWindowPoints(nullptr, bar, reinterpret_cast<POINT*>(&r), 2);
        const BarRect want = ButtonFrameRect(image, core.system.gPixelScaleX, 1);
        EXPECT_EQ(r.left, want.left) << "image " << image;
        EXPECT_EQ(r.top, want.top) << "image " << image;
        EXPECT_EQ(r.right - 1, want.right) << "image " << image;
        EXPECT_GT(r.left, lastLeft) << "image " << image;
        lastLeft = r.left;
    }
    EXPECT_EQ(Looks(), OnlyFramed(-1, kFlat));
}

// Only one image is raised at a time; a move on the main window or on the bare strip lowers every
// image again.
TEST_F(ToolbarAboutTest, PointerRaisesOneImageAndTheWindowClearsIt) {
    ::SendMessageA(Image(0), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(Looks(), OnlyFramed(0, kRaised));
    ::SendMessageA(Image(6), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(Looks(), OnlyFramed(6, kRaised)) << "moving straight on leaves only the second raised";
    ::SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(300, 200));
    EXPECT_EQ(Looks(), OnlyFramed(-1, kFlat)) << "a move on the window clears the bar";
    ::SendMessageA(Image(3), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    ::SendMessageA(bar, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(Looks(), OnlyFramed(-1, kFlat)) << "a move on the strip itself clears the bar";
}

// A case is refused when the lock is on and the option it needs is not set: with "AlwFile", save
// (1) runs and remove (4) is refused; with "AlwEdit", copy (2) runs and new (6) is refused.
TEST_F(ToolbarAboutTest, ClicksPostTheirCommandsUnlessTheLockRefuses) {
    struct Case {
        int image;
        bool locked;
        const char* file;
        const char* edit;
        int command;  // 0 = refused
    };
    const Case cases[] = {
        {0, false, "", "", IDM_FILE_OPEN},       {1, false, "", "", IDM_FILE_SAVE},
        {2, false, "", "", IDM_EVENT_COPY},       {3, false, "", "", IDM_EVENT_PASTE},
        {4, false, "", "", IDM_EVENT_REMOVE},     {6, false, "", "", IDM_FILE_NEW},
        {6, true, "", "AlwEdit", 0},           {1, true, "AlwFile", "", IDM_FILE_SAVE},
        {4, true, "AlwFile", "", 0},           {2, true, "", "AlwEdit", IDM_EVENT_COPY},
    };
    for (const Case& c : cases) {
        core.password.gLocked = c.locked;
        core.password.gPwdOptions[2] = c.file;
        core.password.gPwdOptions[3] = c.edit;
        commands.clear();
        HWND image = Image(c.image);
        ::SendMessageA(image, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        ::SendMessageA(image, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        // On the press an allowed image sinks, while a refused one keeps the raised look it got
        // from the move.
        EXPECT_EQ(Looks(), OnlyFramed(c.image, c.command ? kSunken : kRaised)) << "image " << c.image;
        ::SendMessageA(image, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        PumpFor(30);
        if (c.command) {
            EXPECT_EQ(commands, std::vector<int>{c.command}) << "image " << c.image;
            EXPECT_EQ(Looks(), OnlyFramed(-1, kFlat)) << "image " << c.image;
        } else {
            EXPECT_TRUE(commands.empty()) << "image " << c.image;
            EXPECT_EQ(Looks(), OnlyFramed(c.image, kRaised)) << "a refused click draws no frame, image " << c.image;
        }
        // Whether the click was refused or posted, the pointer ends up as the standard arrow.
        EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW)) << "pointer back to default, image " << c.image;
        ::SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(300, 200));
    }
}

// A flat image is its picture on the strip's own face: no tile of another grey.
TEST_F(ToolbarAboutTest, FlatImagesStandOnTheStripsFace) {
    ::ShowWindow(hwnd, SW_SHOW);
    ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The window is shown topmost and given time to paint, since GetPixel reads what is on the
    // screen.
    PumpFor(100);
    ::UpdateWindow(bar);
    for (int i = 0; i < kToolbarImageCount; ++i) {
        HWND image = Image(i);
        ::UpdateWindow(image);
        RECT r{};
        ::GetWindowRect(image, &r);
        // Samples the strip 2 pixels to the left of the image and the image at (1,1); both must
        // equal the button-face color.
        POINT beside{r.left - 2, r.top + 2};
        ::ScreenToClient(bar, &beside);
        HDC barDc = ::GetDC(bar);
        const COLORREF face = ::GetPixel(barDc, beside.x, beside.y);
        ::ReleaseDC(bar, barDc);
        HDC imageDc = ::GetDC(image);
        const COLORREF ground = ::GetPixel(imageDc, 1, 1);
        ::ReleaseDC(image, imageDc);
        EXPECT_EQ(face, ::GetSysColor(COLOR_BTNFACE)) << "image " << i;
        EXPECT_EQ(ground, face) << "image " << i;
    }
}

// The release at x = -40 lies outside the image, so no command is posted and the image stays
// sunken.
TEST_F(ToolbarAboutTest, ReleaseOffTheImageIsNoClick) {
    ::SendMessageA(Image(1), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ::SendMessageA(Image(1), WM_LBUTTONUP, 0, MAKELPARAM(-40, 3));
    PumpFor(30);
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(Looks(), OnlyFramed(1, kSunken)) << "the sunken frame stays until the next move elsewhere";
}

// Image 5 (help) sinks and sends its request even with the lock on, and it posts no command.
TEST_F(ToolbarAboutTest, HelpImageRunsEvenWhenLocked) {
    core.password.gLocked = true;
    ::SendMessageA(Image(5), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(ToolbarImageLook(bar, 5), kSunken);
    ::SendMessageA(Image(5), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    ASSERT_TRUE(PumpUntil([&] { return !helpCalls.empty(); }));
    EXPECT_EQ(helpCalls.front(), (std::pair<unsigned, unsigned long>{1u, 5ul})) << "the Overview topic";
    EXPECT_TRUE(commands.empty());
}

// The caption puts a dot only between major and minor, with the revision written straight after
// the minor.
TEST_F(ToolbarAboutTest, AboutBoxCaptionTextsLinkAndOk) {
    HWND box = CreateAboutBox(hwnd);
    ASSERT_NE(box, nullptr) << "error " << ::GetLastError();
    EXPECT_EQ(TextOf(box), "Tavrix Pro " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
                               std::to_string(kVersionRevision));
    EXPECT_EQ(TextOf(::GetDlgItem(box, kAboutLabel2)), "Tavrix Professional");
    EXPECT_EQ(TextOf(::GetDlgItem(box, kAboutLabel5)), "www.tavrix.example");
    EXPECT_EQ(TextOf(::GetDlgItem(box, kAboutOk)), "&OK");
    // No system menu and the tool-window style: the box has a small caption and no control box.
    EXPECT_FALSE(::GetWindowLongA(box, GWL_STYLE) & WS_SYSMENU) << "no control box";
    EXPECT_TRUE(::GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

    HWND link = ::GetDlgItem(box, kAboutLabel5);
    // Reads the weight of whatever font the link has at the moment through WM_GETFONT.
    auto weight = [&] {
        LOGFONTA lf{};
        ::GetObjectA(reinterpret_cast<HFONT>(::SendMessageA(link, WM_GETFONT, 0, 0)), sizeof lf, &lf);
        return lf.lfWeight;
    };
    // WM_SETCURSOR with the link as wParam stands for the pointer over the link, which turns it
    // bold; with the box itself it stands for the background, which makes it normal again.
    EXPECT_FALSE(AboutLinkHighlighted(box));
    ::SendMessageA(box, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_TRUE(AboutLinkHighlighted(box));
    EXPECT_EQ(weight(), FW_BOLD);
    ::SendMessageA(box, WM_SETCURSOR, reinterpret_cast<WPARAM>(box), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_FALSE(AboutLinkHighlighted(box)) << "the background returns the link to plain";
    EXPECT_EQ(weight(), FW_NORMAL);

    ::SendMessageA(box, WM_COMMAND, MAKEWPARAM(kAboutOk, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(box, kAboutOk)));
    // Right after the click the box still exists; it has to be gone within 2 seconds of pumping.
    EXPECT_TRUE(::IsWindow(box)) << "OK closes on the timer's tick, not at once";
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(box); }, 2000));
}

TEST_F(ToolbarAboutTest, EscapeClosesTheAboutBoxAsOkDoes) {
    const std::string caption = "Tavrix Pro " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
                                std::to_string(kVersionRevision);
    bool pressed = false, stillOpen = false;
    // The script presses Escape in the box at 100 ms; its 1500 ms step only sets `stillOpen`,
    // which must stay false for the box to count as closed by then.
    test::ModalScript script(caption, {{100,
                                        [&](HWND box) {
                                            ::SetForegroundWindow(box);
                                            pressed = test::PressKeys({VK_ESCAPE});
                                        }},
                                       {1500, [&](HWND) { stillOpen = true; }}});
    // ShowAboutBox returns only after the box has closed, so the two flags are read after it.
    ShowAboutBox(hwnd);
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(stillOpen) << "the box was still open a while after Escape";
}

// The pixels of a control as it stands on the screen.
std::vector<COLORREF> PixelsOf(HWND control) {
    ::UpdateWindow(::GetParent(control));
    ::UpdateWindow(control);
    // Updates the parent and then the control first so that pending painting is done before the
    // pixels are read, row by row over the client area.
    RECT r{};
    ::GetClientRect(control, &r);
    HDC dc = ::GetDC(control);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x) pixels.push_back(::GetPixel(dc, x, y));
    ::ReleaseDC(control, dc);
    return pixels;
}

TEST_F(ToolbarAboutTest, AboutCaptionShowsTheVersionOfTheProgramsResource) {
    const std::string program = test::ExeFolder() + "bin\\Marlek.exe";
    DWORD ignored = 0;
    // A size of 0 means the program has no version resource, which leaves the vector empty.
    std::vector<char> info(::GetFileVersionInfoSizeA(program.c_str(), &ignored));
    ASSERT_FALSE(info.empty()) << "no version resource in " << program;
    ASSERT_TRUE(::GetFileVersionInfoA(program.c_str(), 0, DWORD(info.size()), info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &size));
    char* text = nullptr;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\StringFileInfo\\040904E4\\ProductVersion",
                                 reinterpret_cast<void**>(&text), &size));

    HWND box = CreateAboutBox(hwnd);
    ASSERT_NE(box, nullptr);
    // The fixed version holds major and minor in the high and low words of the MS part and the
    // revision in the high word of the LS part; the caption uses those three, while the
    // ProductVersion string also carries the fourth part.
    const std::string major = std::to_string(HIWORD(fixed->dwProductVersionMS));
    const std::string minor = std::to_string(LOWORD(fixed->dwProductVersionMS));
    const std::string revision = std::to_string(HIWORD(fixed->dwProductVersionLS));
    EXPECT_EQ(TextOf(box), "Tavrix Pro " + major + "." + minor + revision);
    EXPECT_EQ(std::string(text), major + "." + minor + "." + revision + "." +
                                     std::to_string(LOWORD(fixed->dwProductVersionLS)));
    ::DestroyWindow(box);
}

// Snapshots the link before, during and after a hover. The hover must change the pixels, and
// afterwards every pixel must match the first snapshot; the loop stops at the shorter vector if
// the sizes differ.
TEST_F(ToolbarAboutTest, AboutLinkLooksAsBeforeOnceTheHoverEnds) {
    HWND box = CreateAboutBox(hwnd);
    ASSERT_NE(box, nullptr);
    ::SetWindowPos(box, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND link = ::GetDlgItem(box, kAboutLabel5);
    PumpFor(50);
    const std::vector<COLORREF> plain = PixelsOf(link);
    ::SendMessageA(box, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    PumpFor(50);
    const std::vector<COLORREF> hovered = PixelsOf(link);
    ::SendMessageA(box, WM_SETCURSOR, reinterpret_cast<WPARAM>(box), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    PumpFor(50);
    const std::vector<COLORREF> after = PixelsOf(link);
    EXPECT_NE(hovered, plain) << "the hover must show";
    std::size_t differing = 0;
    for (std::size_t i = 0; i < plain.size() && i < after.size(); ++i) differing += plain[i] != after[i];
    EXPECT_EQ(differing, 0u) << "pixels of the hover left behind";
    ::DestroyWindow(box);
}

TEST(AboutBoxText, CaptionAndWebAddressRules) {
    const struct {
        int major, minor, revision;
        const char* caption;
    } captions[] = {{2, 3, 1, "Tavrix Pro 2.31"}, {1, 10, 0, "Tavrix Pro 1.100"}, {3, 0, 12, "Tavrix Pro 3.012"}};
    for (const auto& c : captions)
        EXPECT_EQ(AboutCaption(kApplicationTitle, c.major, c.minor, c.revision), c.caption);

    const struct {
        const char* url;
        bool web;
    } urls[] = {{"https://www.tavrix.example/", true}, {"HTTP://host/page", true}, {"http://", false},
                {"file:///C:/Windows/notepad.exe", false}, {"www.tavrix.example", false},
                {"C:\\Windows\\notepad.exe", false},        {"javascript:alert(1)", false}};
    for (const auto& u : urls) EXPECT_EQ(IsWebAddress(u.url), u.web) << u.url;
    // The product page the link opens must itself pass the same check.
    EXPECT_TRUE(IsWebAddress(kProductPageUrl)) << "the built-in page must be one the link opens";
}

}  // namespace
}  // namespace tavrix
