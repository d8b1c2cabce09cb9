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
// The window thread has handled a kMsgService* event: the manager is told
// the state that follows.
void ReportServiceEventDone(UINT message, bool success);
// Tells the manager the service has stopped, when it runs as one.
void ReportServiceStopped();

// An entry in the system's application event log under the service's name.
void ReportServiceEvent(int type, int eventId, const std::string& text);

}  // namespace tavrix
