#include "engine/main_engine_win32.h"

#include "resource.h"

namespace tavrix {
namespace {

void SetChildText(HWND window, int id, const std::string& text) {
    if (HWND child = window ? ::GetDlgItem(window, id) : nullptr) ::SetWindowTextA(child, text.c_str());
}

}  // namespace

void MainWindowStatus::SetActivityText(const std::string& text) { SetChildText(window, IDC_LABEL3, text); }
void MainWindowStatus::SetErrorLine(const std::string& text) { SetChildText(window, IDC_LABEL4, text); }

MainEngine::MainEngine() : dispatcher_(*this, question_, notifier_) {}

void MainEngine::AttachWindow(HWND window) {
    window_ = window;
    status_.window = window;
    question_ = PromptsDialog(window);
}

void MainEngine::DoEvent(Core& core) {
    ProgramEventParts parts{processes_, windows_, keys_, recycleBin_, status_, notifier_};
    parts.ownWindow = reinterpret_cast<WindowId>(window_);
    parts.ownTitle = "Tavrix Professional";
    tavrix::DoEvent(core, parts);
}

void MainEngine::ProcessQueue(Core& core) {
    QueueParts parts{windows_, processes_, status_};
    ProcessTerminationQueue(core, parts);
}

}  // namespace tavrix
