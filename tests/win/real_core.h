#pragma once
// A Core on the real clock, file system and message queue, its program folder
// a temporary one, holding the one event a test runs; for the tests that run
// events on the real system.
#include <string>

#include "core/core_state.h"
#include "core/file_system.h"
#include "core/test_support.h"
#include "win/message_pump_win32.h"
#include "win/startup_win32.h"
#include "win/system_services_win32.h"
#include "win/window_test_support.h"

namespace tavrix::test {

// The recorder tool (tests/tools/recorder.cpp) built beside the test exes.
inline std::string RecorderPath() { return ExeFolder() + "bin\\recorder.exe"; }

struct RealCore {
    TempFolder folder;
    win::SystemClock clock;
    win::SystemDateTimeFormat format;
    FakeProtector protector;
    Win32MessagePump pump;
    Core core;

    // Event 0 is of this kind and description, fully logged, and is the one to run.
    RealCore(const std::string& type, const std::string& description) {
        core.svc.fs = &RealFileSystem();
        core.svc.clock = &clock;
        core.svc.format = &format;
        core.svc.secrets = &protector;
        core.svc.pump = &pump;
        core.gAppDir = folder.dir();
        core.system.gSystemDir = win::SystemFolder();
        core.settings.YieldToOthers = 0;
        test::Reshape(core, [&](EventList& t) { t.resize(1); });
        Event()[fldType] = type;
        Event()[fldDescription] = description;
        Event()[fldLogFlags] = "2";
        core.scheduler.gRunIndex = 0;
    }
    EventRecord& Event() { return *core.EventTable.Edit(0); }
    std::string Log() const { return folder.Exists("marlek.log") ? folder.Read("marlek.log") : ""; }
};

}  // namespace tavrix::test
