#include "core/password_hold_file.h"

#include "core/calendar.h"
#include "core/event_log.h"
#include "core/file_system.h"

namespace tavrix {

std::string PasswordHoldFile(const Core& core) { return core.gAppDir + "Marlek.pwh"; }

// The tick count starts again with every boot, so the end of a hold is kept
// as wall-clock time; the gate caps what is left at the longest hold, so a
// clock set back holds no longer than that.
void LoadPasswordHold(Core& core) {
    if (core.mode.isRunner || !core.svc.fs || !core.svc.clock) return;
    std::string bytes;
    if (core.svc.fs->ReadAll(PasswordHoldFile(core), bytes).failed()) return;
    const auto record = ParsePasswordHoldRecord(bytes);
    if (!record) return;
    const std::int64_t now = LocalSerial(core.svc.clock->Now());
    const std::uint64_t left = record->holdEnds > now ? std::uint64_t(record->holdEnds - now) * 1000 : 0;
    core.password.passwordGate.Resume({record->wrong, record->nextHoldMs, left}, core.svc.clock->TickMs());
}

void SavePasswordHold(Core& core) {
    if (core.mode.isRunner || !core.svc.fs || !core.svc.clock) return;
    const PasswordGate::Lasting kept = core.password.passwordGate.Keep(core.svc.clock->TickMs());
    PasswordHoldRecord record{kept.wrong, kept.nextHoldMs, 0};
    if (kept.waitLeftMs > 0)
        record.holdEnds = LocalSerial(core.svc.clock->Now()) + std::int64_t((kept.waitLeftMs + 999) / 1000);
    const ErrorInfo error = core.svc.fs->WriteAtomically(PasswordHoldFile(core), FormatPasswordHoldRecord(record));
    if (error.failed())
        WriteLog(core, kNoEvent, "[DT]" + FormatErrorText(error, "SavePasswordHold"), kLogError);
}

void ClearPasswordHold(Core& core) {
    if (core.mode.isRunner || !core.svc.fs) return;
    const std::uint64_t nowMs = core.svc.clock ? core.svc.clock->TickMs() : 0;
    core.password.passwordGate.Resume({}, nowMs);
    FileSystem& fs = *core.svc.fs;
    const std::string file = PasswordHoldFile(core);
    // A record that cannot be removed is overwritten with a cleared one.
    ErrorInfo error;
    if (fs.Stamp(file) && fs.Remove(file).failed())
        error = fs.WriteAtomically(file, FormatPasswordHoldRecord(PasswordHoldRecord{}));
    if (error.failed()) {
        WriteLog(core, kNoEvent, "[DT]" + FormatErrorText(error, "ClearPasswordHold"), kLogError);
        return;
    }
    WriteLog(core, kNoEvent, "[DT]Security event, password protection reset: wrong passwords and their hold cleared",
             kLogInfo);
}

}  // namespace tavrix
