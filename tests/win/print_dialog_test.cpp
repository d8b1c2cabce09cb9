// frmPrint on a real desktop: its choices live in PrintType and PrintWhat,
// Cancel puts them back, Print with no printer says so, Cancel during a
// print drops the document before the dialog closes, and a summary and a
// detail print come out as metafile pages, played onto pictures to look at.
#include "mainwin/print_dialog_win32.h"

#include <windows.h>
#include <winspool.h>

// GDI+ needs what the lean Windows headers leave out.
#include <objidl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "mainwin/gdi_page_surface_win32.h"
#include "mainwin/print_layout.h"
#include "resource.h"
#include "win/message_pump_win32.h"
#include "win/window_test_support.h"

namespace tavrix {
namespace {

using test::Checked;
using test::OnceOpen;
using test::Toggle;

constexpr const char* kCaption = "Print Options";

// The texts a metafile page draws, in order.
std::vector<std::string> TextsOf(HENHMETAFILE page) {
    // Passing no device context makes the enumeration play nothing. The callback only reads
    // text-out records, wide and narrow, and skips every other kind, so the result lists the texts
    // in the order the page draws them.
    std::vector<std::string> texts;
    ::EnumEnhMetaFile(
        nullptr, page,
        [](HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM lp) -> int {
            // The vector reaches the callback through the LPARAM passed as the enumeration's data.
            auto& out = *reinterpret_cast<std::vector<std::string>*>(lp);
            if (record->iType == EMR_EXTTEXTOUTW) {
                const auto* r = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
                // offString counts bytes from the start of the record, so the pointer is cast to
                // BYTE before the offset is added.
                const auto* chars = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(r) +
                                                                     r->emrtext.offString);
                // Converting at most 1023 bytes into a zeroed buffer keeps a terminating zero; a
                // longer text is cut off.
                char buffer[1024] = {};
                ::WideCharToMultiByte(CP_ACP, 0, chars, int(r->emrtext.nChars), buffer, sizeof buffer - 1, nullptr,
                                      nullptr);
                out.emplace_back(buffer);
            } else if (record->iType == EMR_EXTTEXTOUTA) {
                const auto* r = reinterpret_cast<const EMREXTTEXTOUTA*>(record);
                // Narrow text is copied by its character count, so the record needs no terminator.
                out.emplace_back(reinterpret_cast<const char*>(r) + r->emrtext.offString, r->emrtext.nChars);
            }
            // A non-zero return lets the enumeration go on to the next record.
            return 1;
        },
        &texts, nullptr);
    return texts;
}

// Only an exact, whole string matches; a text drawn inside a longer run is not found.
bool Holds(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts)
        if (t == text) return true;
    return false;
}

// Plays the page onto a white letter-sized picture at 96 dpi, saves it as
// PNG beside the test and gives the share of dark pixels in each band of
// eleven across the page's height.
std::vector<double> PlayAndSave(HENHMETAFILE page, const std::string& file) {
    // 816 by 1056 is 8.5 by 11 inches at 96 dots per inch, and 1056 splits into eleven bands of
    // exactly 96 rows.
    constexpr int width = 816, height = 1056;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    // The bitmap is made compatible with the screen rather than with the new memory DC, whose
    // default bitmap is one monochrome pixel.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    ::ReleaseDC(nullptr, screen);
    const HGDIOBJ old = ::SelectObject(dc, bitmap);
    // The page is stretched to fill the whole white picture.
    const RECT all{0, 0, width, height};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::PlayEnhMetaFile(dc, page, &all);
    std::vector<double> bands(11, 0.0);
    // Every second pixel in each direction is sampled, so a sample stands for a 2 by 2 block, and
    // each dark one adds 4 / (816 × 96). A fully dark band then sums to about 1. Row y falls in
    // band y × 11 / 1056, so row 96 goes to band 1 and row 1055 to band 10. A pixel counts as dark
    // when its red part is under 128.
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2)
            if (GetRValue(::GetPixel(dc, x, y)) < 128) bands[std::size_t(y * 11 / height)] += 4.0 / (width * 96.0);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);

    // The bitmap was selected back out of the DC above, as GDI+ wants before it wraps an HBITMAP.
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    {
        // The inner block ends the GDI+ Bitmap's life before GdiplusShutdown. The HBITMAP itself
        // is deleted only afterwards.
        Gdiplus::Bitmap picture(bitmap, nullptr);
        // The PNG encoder.
        const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
        // The path is widened byte by byte, which only maps plain ASCII names correctly.
        const std::wstring path(file.begin(), file.end());
        // A failed save is reported, but the bands are still returned.
        EXPECT_EQ(picture.Save(path.c_str(), &png, nullptr), Gdiplus::Ok) << file;
    }
    Gdiplus::GdiplusShutdown(token);
    ::DeleteObject(bitmap);
    return bands;
}

bool HasDefaultPrinter() {
    DWORD size = 0;
    ::GetDefaultPrinterA(nullptr, &size);
    // Asked with no buffer, the call reports the length a name would need. A non-zero length is
    // taken to mean a default printer is set.
    return size > 0;
}

// Each test gets a fresh core with three rows: a program event whose long keystroke list should
// wrap, an alarm, and a multi event. Row 2 is selected, so that is what a "selected event" print
// covers.
class PrintDialogTest : public ::testing::Test {
protected:
    test::CoreFixture f;
    Core& core = f.core;
    // The dialog's modal loop runs on this real pump, which SetUp wires in through core.svc.
    Win32MessagePump pump;

    void SetUp() override {
        core.svc.pump = &pump;
        // The file name comes back in the page titles that SummaryAndDetailComeOutOnMetafilePages
        // checks.
        core.settings.DataFileName = "demo.edf";
        EventRecord program = NewEventRecord();
        program[fldType] = "Event";
        program[fldDescription] = "Open the notes";
        program[fldProgramDir] = "C:\\Windows\\";
        program[fldProgram] = "notepad.exe";
        program[fldKeystrokes] = "Good morning~{TAB}this keystroke list is long enough to wrap onto a second line "
                                 "of the page, under its own column, and then some more words to be sure of it";
        EventRecord alarm = NewEventRecord();
        alarm[fldType] = "Alarm";
        alarm[fldDescription] = "Tea is ready";
        alarm[fldMessage] = "Time for tea";
        EventRecord multi = NewEventRecord();
        multi[fldType] = "Multi";
        multi[fldDescription] = "Morning round";
        multi[fldKeystrokes] = "<ML>0\xA4" "D05S\xA4" "1\xA4" "9\xA4";
        core.EventTable.Replace({program, alarm, multi});
        core.RowMap = {{0, ""}, {1, ""}, {2, ""}};
        core.gSelectedRow = 2;
    }
};

// PrintType 0 opens on Summary and any other value on Detail. PrintWhat 0 opens on Selected event
// and any other value on Entire list. Clicking Summary or Selected writes 0, and Detail or Entire
// writes -1, at once; Cancel restores the opening values.
TEST_F(PrintDialogTest, ChoicesLiveInTheSettingsAndCancelPutsThemBack) {
    struct Case {
        int type, what;
        bool detailChecked, entireChecked;
    } cases[] = {{0, 0, false, false}, {1, 5, true, true}};  // any non-zero value counts
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.what));
        core.settings.PrintType = c.type;
        core.settings.PrintWhat = c.what;
        bool detail = false, summary = false, entire = false, selected = false;
        int typeAfterClicks = 99, whatAfterClicks = 99;
        OnceOpen script(kCaption, [&](HWND d) {
            detail = Checked(d, IDC_PRINT_DETAIL);
            summary = Checked(d, IDC_PRINT_SUMMARY);
            entire = Checked(d, IDC_PRINT_ENTIRE_LIST);
            selected = Checked(d, IDC_PRINT_SELECTED_EVENT);
            // Each script clicks the button that is not checked, so both settings really change
            // before Cancel.
            Toggle(d, c.detailChecked ? IDC_PRINT_SUMMARY : IDC_PRINT_DETAIL);
            Toggle(d, c.entireChecked ? IDC_PRINT_SELECTED_EVENT : IDC_PRINT_ENTIRE_LIST);
            typeAfterClicks = core.settings.PrintType;
            whatAfterClicks = core.settings.PrintWhat;
            Toggle(d, IDC_PRINT_CANCEL);
        });
        // Cancel makes the dialog return false.
        EXPECT_FALSE(ShowPrintDialog(core, nullptr));
        ASSERT_TRUE(script.ran());
        EXPECT_EQ(detail, c.detailChecked);
        EXPECT_EQ(summary, !c.detailChecked);
        EXPECT_EQ(entire, c.entireChecked);
        EXPECT_EQ(selected, !c.entireChecked);
        EXPECT_EQ(typeAfterClicks, c.detailChecked ? 0 : -1) << "the setting changes at the click";
        EXPECT_EQ(whatAfterClicks, c.entireChecked ? 0 : -1);
        // The settings come back exactly, so the second case's 1 and 5 are not rewritten to -1.
        EXPECT_EQ(core.settings.PrintType, c.type);
        EXPECT_EQ(core.settings.PrintWhat, c.what);
    }
}

TEST_F(PrintDialogTest, PrintWithoutAPrinterSaysSoAndCloses) {
    // With a default printer the Print click would start a real print, so this only runs where
    // none is set.
    if (HasDefaultPrinter()) GTEST_SKIP() << "this prefix has a default printer";
    OnceOpen script(kCaption, [](HWND d) { Toggle(d, IDC_PRINT_PRINT); });
    // The dialog returns true after Print even though the print failed.
    EXPECT_TRUE(ShowPrintDialog(core, nullptr));
    ASSERT_TRUE(script.ran());
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].text, "Please make sure your printer is installed, online and not jammed or out of paper.");
    EXPECT_EQ(f.prompt.asked[0].title, "Error Printing");
    EXPECT_EQ(f.prompt.asked[0].icon, PromptIcon::Exclamation);
    // The failed print leaves the scheduler's table lock holding nothing.
    EXPECT_FALSE(bool(core.scheduler.tableLock));
}

// Pages that note whether the dialog was still up when they were dropped.
class WatchedPages : public MetafilePages {
public:
    // The test's script fills in dialog before it clicks Print, so the surface factory can find
    // the Cancel button.
    HWND dialog = nullptr;
    bool openAtAbort = false;
    void AbortDocument() override {
        // The state is read before the base class drops the document, so it shows the dialog as it
        // was at the abort.
        openAtAbort = ::IsWindow(dialog) && ::IsWindowVisible(dialog);
        MetafilePages::AbortDocument();
    }
};

TEST_F(PrintDialogTest, CancelDuringThePrintDropsItAndThenCloses) {
    // -1 opens on Detail. The script's Summary click writes 0, and Cancel must undo it.
    core.settings.PrintType = -1;
    WatchedPages pages;
    PrintDialogOptions options;
    // This factory runs only once Print has been clicked. A sent click would be handled before the
    // surface exists, so the click is posted and lands in the middle of the print.
    options.openSurface = [&] {
        // The click waits in the queue for the page set-up's pump.
        ::PostMessageA(::GetDlgItem(pages.dialog, IDC_PRINT_CANCEL), BM_CLICK, 0, 0);
        return std::unique_ptr<PageSurface>(std::make_unique<GdiPageSurface>(pages));
    };
    OnceOpen script(kCaption, [&](HWND d) {
        pages.dialog = d;
        Toggle(d, IDC_PRINT_SUMMARY);  // summary for this print
        Toggle(d, IDC_PRINT_PRINT);
    });
    // The return is still true: a print cancelled midway ends like Print, not like the dialog's
    // Cancel.
    EXPECT_TRUE(ShowPrintDialog(core, nullptr, options));
    ASSERT_TRUE(script.ran());
    EXPECT_TRUE(pages.aborted());
    EXPECT_TRUE(pages.openAtAbort) << "the dialog stays until the print has let go";
    EXPECT_TRUE(pages.pages().empty()) << "no page of a cancelled print is finished";
    EXPECT_EQ(core.settings.PrintType, -1) << "Cancel puts the opening choice back";
    EXPECT_TRUE(f.prompt.asked.empty());
}

// Each case sets the settings the dialog should open on and just clicks Print. The summary case
// lists every row, detail with PrintWhat 0 prints only selected row 2, and detail_all prints all
// three rows.
TEST_F(PrintDialogTest, SummaryAndDetailComeOutOnMetafilePages) {
    struct Case {
        const char* name;
        int type, what;
        std::vector<std::string> texts;
    } cases[] = {
        {"summary", 0, -1, {"Tavrix Pro", "Summary of demo.edf", "Description", "Open the notes", "Tea is ready",
                            "Morning round", "notepad.exe"}},
        {"detail", -1, 0, {"Tavrix Pro", "Detail of demo.edf", "Idx: 2", "Title: Morning round", "Runs: ",
                           "Open the notes (0), Delay 05 seconds, Tea is ready (1), ? (9)"}},
        {"detail_all", -1, -1, {"Idx: 0", "Keys: ", "Idx: 1", "Message: ", "Time for tea", "Idx: 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.settings.PrintType = c.type;
        core.settings.PrintWhat = c.what;
        MetafilePages pages;
        PrintDialogOptions options;
        // Each case builds its own MetafilePages, and the surface writes into it through the
        // reference the lambda keeps.
        options.openSurface = [&] { return std::unique_ptr<PageSurface>(std::make_unique<GdiPageSurface>(pages)); };
        OnceOpen script(kCaption, [](HWND d) { Toggle(d, IDC_PRINT_PRINT); });
        EXPECT_TRUE(ShowPrintDialog(core, nullptr, options));
        ASSERT_TRUE(script.ran());
        EXPECT_TRUE(f.prompt.asked.empty());
        // The three rows, wrapped keystrokes included, fit on one page.
        ASSERT_EQ(pages.pages().size(), 1u);
        const std::vector<std::string> texts = TextsOf(pages.pages()[0]);
        for (const std::string& t : c.texts) EXPECT_TRUE(Holds(texts, t)) << t;
        // The picture is saved beside the test executable as print_ followed by the case name, for
        // a person to look at.
        const std::vector<double> bands =
            PlayAndSave(pages.pages()[0], test::ExeFolder() + "print_" + c.name + ".png");
        // Ink in the title at the top, none in the bottom margin.
        EXPECT_GT(bands[0], 0.001);
        // The bottom band must be exactly zero, so no sampled pixel in the last 96 rows may be
        // dark.
        EXPECT_EQ(bands[10], 0.0);
    }
}

// Run by tests/win/print_queue_check.sh, which starts a print server with a
// queue that writes what it gets to a file, as this prefix's default printer,
// and reads the pages back; TAVRIX_PRINT_KIND picks summary or detail.
TEST_F(PrintDialogTest, TheWholeListOnTheDefaultPrinter) {
    // If TAVRIX_PRINT_KIND is unset, kind stays empty.
    char queue[256] = {}, kind[32] = {};
    if (!::GetEnvironmentVariableA("TAVRIX_PRINT_QUEUE", queue, sizeof queue))
        GTEST_SKIP() << "no test print queue (tests/win/print_queue_check.sh sets one up)";
    ::GetEnvironmentVariableA("TAVRIX_PRINT_KIND", kind, sizeof kind);
    ASSERT_TRUE(HasDefaultPrinter()) << "the print server's queue " << queue << " is not this prefix's default";
    // Any kind but "detail", the empty one included, prints the summary, and PrintWhat -1 takes
    // every row.
    core.settings.PrintType = std::string(kind) == "detail" ? -1 : 0;
    core.settings.PrintWhat = -1;
    OnceOpen script(kCaption, [](HWND d) { Toggle(d, IDC_PRINT_PRINT); });
    // With no options, the dialog opens its own surface on the default printer, the queue the
    // script set up.
    EXPECT_TRUE(ShowPrintDialog(core, nullptr));
    ASSERT_TRUE(script.ran());
    // Any prompt means the print failed, and the first prompt's text is shown.
    EXPECT_TRUE(f.prompt.asked.empty()) << f.prompt.asked[0].text;
}

}  // namespace
}  // namespace tavrix
