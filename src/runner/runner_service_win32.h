#pragma once
// The runner under the service control manager: the dispatcher thread that
// turns its control requests into events of the runner window, the event-log
// entries, and the status queries.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

enum class ServiceOrder { Start, Stop, Pause, Continue };

// Starts the service dispatcher off the window thread (outside the manager it
// fails only after a while); pause and continue are accepted. Its control
// handler queues each order here, in this process, and only wakes `window`
// (kMsgServiceOrders): a message posted by any other program finds no order.
void StartServiceDispatcher(HWND window);
// The orders queued since the last call, oldest first.
std::vector<ServiceOrder> TakeServiceOrders();
// The window thread has carried an order out: the manager is told the state
// that follows.
void ReportServiceEventDone(ServiceOrder order, bool success);
// Tells the manager the service has stopped, when it runs as one.
void ReportServiceStopped();

// An entry in the system's application event log under the service's name.
void ReportServiceEvent(int type, int eventId, const std::string& text);

}  // namespace tavrix
