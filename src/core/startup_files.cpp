#include "core/startup_files.h"

#include <exception>
#include <functional>
#include <new>

#include "core/data_file.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/password_file.h"
#include "core/wait_seconds.h"

namespace tavrix {
namespace {

void Guarded(Core& core, const char* sub, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        core.gErrorMessage = FormatErrorText(MakeError(kErrOutOfMemory), sub);
    } catch (const std::exception& e) {
        core.gErrorMessage = FormatErrorText(MakeError(kErrInvalidCall, e.what()), sub);
    }
}

}  // namespace

void LoadStartupFiles(Core& core) {
    Guarded(core, "LoadDataFile", [&] {
        LoadDataFile(core);
        if (!core.mode.isRunner && core.svc.pump) core.svc.pump->PumpPending();
        UpdateEventCount(core);
    });
    Guarded(core, "LoadPasswordFile", [&] { LoadPasswordFile(core); });
}

}  // namespace tavrix
