#pragma once
// frmPrint, "Print Options": summary or detail, the selected event or the
// whole list, kept in PrintType and PrintWhat; "&Print" prints on the
// default printer and closes.
#include <windows.h>

#include <functional>
#include <memory>

#include "core/core_state.h"
#include "mainwin/page_surface.h"

namespace tavrix {

struct PrintDialogOptions {
    // Where the pages go; empty: the default printer.
    std::function<std::unique_ptr<PageSurface>()> openSurface;
};

// Modal over the main window; true when a print was started.
bool ShowPrintDialog(Core& core, HWND mainWindow, const PrintDialogOptions& options = {});

}  // namespace tavrix
