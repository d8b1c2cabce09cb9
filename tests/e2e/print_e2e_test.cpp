// The real Marlek.exe without a printer: Print opens the print options, and
// Print there tells the user to check the printer, then the options close
// and the activity line is clear again.
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "e2e/e2e_support.h"
#include "resource.h"

namespace tavrix::e2e {
namespace {

// The texts of a window's static children, joined by "|".
std::string StaticTexts(HWND parent) {
    std::string texts;
    ::EnumChildWindows(
        parent,
        [](HWND w, LPARAM lp) -> BOOL {
            char cls[32] = {};
            ::GetClassNameA(w, cls, sizeof cls);
            const std::string text = ControlText(w);
            if (lstrcmpiA(cls, "Static") == 0 && !text.empty()) {
                auto& out = *reinterpret_cast<std::string*>(lp);
                if (!out.empty()) out += "|";
                out += text;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

TEST(PrintE2E, PrintWithoutAPrinterSaysToCheckIt) {
    DWORD size = 0;
    ::GetDefaultPrinterA(nullptr, &size);
    if (size > 0) GTEST_SKIP() << "this prefix has a default printer";

    ProgramFolder folder;
    folder.CopyProgram("Marlek.exe");
    SYSTEMTIME at = LocalTimeIn(3600);
    folder.Write("events.edf", "!Tavrix 3!\r\n" + EventLines(at, false, {{0, "Water the plants"}, {15, "Alarm"}}));
    WriteMarlekSettings(folder, "useTips=0\r\nPrintWhat=-1\r\n");
    StartedProcess marlek(folder.Path("Marlek.exe"), "", folder.dir());
    ASSERT_TRUE(marlek.started()) << "CreateProcess error " << marlek.startError();
    HWND window = WaitForWindow(marlek.id(), "Tavrix Professional", 30000);
    ASSERT_NE(window, nullptr) << "no main window";

    ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_FILE_PRINT, 0), 0);
    HWND options = WaitForWindow(marlek.id(), "Print Options", 15000);
    ASSERT_NE(options, nullptr) << "no print options";
    EXPECT_EQ(::SendMessageW(::GetDlgItem(options, IDC_PRINT_ENTIRE_LIST), BM_GETCHECK, 0, 0), BST_CHECKED)
        << "PrintWhat=-1 is the entire list";
    // Posted: the click runs the print, which waits in its message box.
    ::PostMessageW(::GetDlgItem(options, IDC_PRINT_PRINT), BM_CLICK, 0, 0);
    HWND box = WaitForWindow(marlek.id(), "Error Printing", 15000);
    ASSERT_NE(box, nullptr) << "no message";
    EXPECT_EQ(StaticTexts(box), "Please make sure your printer is installed, online and not jammed or out of paper.");
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(options); })) << "the print options stay open";
    HWND activity = ::GetDlgItem(window, IDC_ACTIVITY_LINE);
    EXPECT_TRUE(WaitUntil([&] { return ControlText(activity).empty(); })) << ControlText(activity);
    CloseMarlek(marlek);
}

}  // namespace
}  // namespace tavrix::e2e
