#pragma once
// PrintList: the event table on paper, as a one-line-per-event summary or as
// a block of details per event, for the selected event or the whole list.
// The page is laid out in inches from the left and top of the printable
// area; long values wrap at the right edge, and a new page starts with the
// page header before the line that did not fit.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/core_state.h"
#include "mainwin/page_surface.h"

namespace tavrix {

struct PrintRequest {
    bool detail = false;      // PrintType non-zero
    bool entireList = false;  // PrintWhat non-zero
};

struct PrintHooks {
    // Opens the default printer; throws PrintFailure when there is none.
    std::function<std::unique_ptr<PageSurface>()> openSurface;
    // Lets pending window messages in: Cancel, the scheduler tick.
    std::function<void()> pump;
    // The main window's activity line.
    std::function<void(const std::string& text)> status;
    // The hourglass (true) or the normal pointer (false).
    std::function<void(bool busy)> busyPointer;
    // The dialog's printing flag: set for the run, cleared by Cancel.
    bool* printing = nullptr;
};

enum class PrintOutcome { Printed, Cancelled, Failed };

inline constexpr std::string_view kPrintErrorTitle = "Error Printing";
inline constexpr std::string_view kPrinterTrouble =
    "Please make sure your printer is installed, online and not jammed or out of paper.";

// Holds table reloads off while it runs (the pumps at each page would let one
// in). A failure is told through core.svc.prompt; the document is then
// dropped and the printer let go. A cancelled document is dropped once and
// never ended.
PrintOutcome PrintList(Core& core, const PrintRequest& request, const PrintHooks& hooks);

// "16-Dec-26" and "07:13 AM": the forms the title block prints.
std::string MediumDate(const LocalDateTime& t);
std::string MediumTime(const LocalDateTime& t, const TimeMarkers& markers);

}  // namespace tavrix
