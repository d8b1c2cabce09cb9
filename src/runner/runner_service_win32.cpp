/*
 * Runs the runner under the service control manager. The control handler, on the dispatcher
 * thread, turns each control request into a ServiceOrder. It queues the order under a mutex and
 * posts kMsgServiceOrders to the runner window. The window thread then drains the queue, carries
 * each order out and reports the outcome, and SetState passes the resulting state to the manager.
 * StartServiceDispatcher must set the window before any request can arrive, and
 * ReportServiceStopped clears it so later requests queue nothing.
 */
#include "runner/runner_service_win32.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "runner/runner_control.h"
#include "runner/runner_window_win32.h"

namespace tavrix {
namespace {

// The dispatcher thread and the window thread share these.
std::atomic<HWND> gServiceWindow{nullptr};
// Null until ServiceMain registers the handler; until then SetState only records the state.
std::atomic<SERVICE_STATUS_HANDLE> gStatusHandle{nullptr};
// Kept so that an interrogate request can send the last state again.
std::atomic<DWORD> gCurrentState{SERVICE_STOPPED};
std::mutex gOrdersLock;
std::deque<ServiceOrder> gOrders;

// Wait hint sent with every pending state.
constexpr DWORD kEventTimeoutMs = 30000;
const std::string kServiceName(kRunnerServiceName);

// Pending and stopped states accept no controls. Every other state accepts stop, pause/continue
// and shutdown. For example, SERVICE_PAUSE_PENDING sends controls 0 with a 30000 ms hint, and
// SERVICE_PAUSED sends all three controls with a hint of 0.
void SetState(DWORD state) {
    gCurrentState = state;
    SERVICE_STATUS_HANDLE handle = gStatusHandle;
    if (!handle) return;
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
    status.dwCurrentState = state;
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
                         state == SERVICE_PAUSE_PENDING || state == SERVICE_CONTINUE_PENDING;
    status.dwControlsAccepted = pending || state == SERVICE_STOPPED
                                    ? 0
                                    : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
    status.dwWaitHint = pending ? kEventTimeoutMs : 0;
    ::SetServiceStatus(handle, &status);
}

// The order runs on the window thread, which reports its outcome
// (ReportServiceEventDone); this thread never waits for it.
bool RaiseEvent(ServiceOrder order) {
    HWND window = gServiceWindow;
    // No window (not yet set, or cleared by ReportServiceStopped) means no order, and the caller
    // falls back.
    if (!window) return false;
    // The lock is held across the post. The window's TakeServiceOrders waits until this order is
    // in place, and a failed post pops exactly this order.
    std::lock_guard<std::mutex> hold(gOrdersLock);
    gOrders.push_back(order);
    if (::PostMessageA(window, kMsgServiceOrders, 0, 0)) return true;
    gOrders.pop_back();
    return false;
}

DWORD WINAPI ControlHandler(DWORD control, DWORD, LPVOID, LPVOID) {
    switch (control) {
        case SERVICE_CONTROL_PAUSE:
            SetState(SERVICE_PAUSE_PENDING);
            // Undeliverable, so the state before the request is reported again.
            if (!RaiseEvent(ServiceOrder::Pause)) SetState(SERVICE_RUNNING);
            return NO_ERROR;
        case SERVICE_CONTROL_CONTINUE:
            SetState(SERVICE_CONTINUE_PENDING);
            if (!RaiseEvent(ServiceOrder::Continue)) SetState(SERVICE_PAUSED);
            return NO_ERROR;
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            // Stopped is reported when the loop has shut the runner down.
            SetState(SERVICE_STOP_PENDING);
            // The outcome is ignored: the state stays stop-pending.
            RaiseEvent(ServiceOrder::Stop);
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            // Resends the recorded state unchanged.
            SetState(gCurrentState);
            return NO_ERROR;
        default:
            return NO_ERROR;  // the Control event does nothing
    }
}

void WINAPI ServiceMain(DWORD, LPSTR*) {
    // Registers on the dispatcher thread under the same name as the dispatch table entry.
    gStatusHandle = ::RegisterServiceCtrlHandlerExA(kServiceName.c_str(), &ControlHandler, nullptr);
    if (!gStatusHandle) return;
    SetState(SERVICE_START_PENDING);
    // A start that cannot reach the window is reported as running at once.
    if (!RaiseEvent(ServiceOrder::Start)) SetState(SERVICE_RUNNING);
}

}  // namespace

void StartServiceDispatcher(HWND window) {
    // Set before the thread starts so that ServiceMain's first order finds the window.
    gServiceWindow = window;
    std::thread([] {
        char name[64];
        // The table needs a writable name; names longer than 63 characters are cut.
        lstrcpynA(name, kServiceName.c_str(), sizeof name);
        // The null entry ends the table.
        SERVICE_TABLE_ENTRYA table[] = {{name, &ServiceMain}, {nullptr, nullptr}};
        // Fails (after a while) when the runner was not started by the manager.
        ::StartServiceCtrlDispatcherA(table);
    }).detach();
}

std::vector<ServiceOrder> TakeServiceOrders() {
    std::lock_guard<std::mutex> hold(gOrdersLock);
    // Copies oldest first and clears under the lock; orders queued later wait for the next
    // wake-up.
    std::vector<ServiceOrder> orders(gOrders.begin(), gOrders.end());
    gOrders.clear();
    return orders;
}

void ReportServiceEventDone(ServiceOrder order, bool success) {
    // Outside the manager there is nothing to report.
    if (!gStatusHandle) return;
    switch (order) {
        // Start reports running whatever the outcome.
        case ServiceOrder::Start: SetState(SERVICE_RUNNING); break;
        case ServiceOrder::Pause: SetState(success ? SERVICE_PAUSED : SERVICE_RUNNING); break;
        case ServiceOrder::Continue: SetState(success ? SERVICE_RUNNING : SERVICE_PAUSED); break;
        // Stop stays pending here; ReportServiceStopped sends stopped.
        case ServiceOrder::Stop: break;
    }
}

void ReportServiceStopped() {
    // Cleared first so that a request arriving now queues nothing and leaves its fallback state.
    gServiceWindow = nullptr;
    if (gStatusHandle) SetState(SERVICE_STOPPED);
}

void ReportServiceEvent(int type, int eventId, const std::string& text) {
    // The source is registered and released for each entry; when registration fails, the entry is
    // dropped.
    HANDLE source = ::RegisterEventSourceA(nullptr, kServiceName.c_str());
    if (!source) return;
    const char* strings[] = {text.c_str()};
    ::ReportEventA(source, WORD(type), 0, DWORD(eventId), nullptr, 1, 0, strings, nullptr);
    ::DeregisterEventSource(source);
}

}  // namespace tavrix
