#pragma once
// The runner under the service control manager: the dispatcher thread that
// turns its control requests into events of the runner window, the event-log
// entries, and the status queries.
#include <windows.h>

#include <string>
#include <string_view>

namespace tavrix {

// Starts the service dispatcher off the window thread (outside the manager it
// fails only after a while). Its events arrive at `window` as the
// kMsgService* messages; pause and continue are accepted.
void StartServiceDispatcher(HWND window);
// Tells the manager the service has stopped, when it runs as one.
void ReportServiceStopped();

// An entry in the system's application event log under the service's name.
void ReportServiceEvent(int type, int eventId, const std::string& text);

// The service can be opened for status queries.
bool ServiceExists(std::string_view name);
// Its state as a word; "" on any failure.
std::string ServiceStateText(std::string_view name);

}  // namespace tavrix
