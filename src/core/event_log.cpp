#include "core/event_log.h"

#include "core/application_title.h"
#include "core/core_state.h"
#include "core/error_model.h"
#include "core/event_fields.h"

namespace tavrix {
namespace {

constexpr std::string_view kDateTimeMarker = "[DT]";
constexpr std::string_view kCheckLogSize = "CheckLogSize";
constexpr std::uint64_t kLargestKeptLog = 64000;
constexpr int kNumberedCopies = 9;

std::string LogPath(const Core& core) { return core.gAppDir + "marlek.log"; }
std::string NewestCopyPath(const Core& core) { return core.gAppDir + "eventlog.old"; }
std::string NumberedCopyPath(const Core& core, int n) { return core.gAppDir + "eventlog.ol" + std::to_string(n); }

// Character 1 of the event's log flags: 2 full, 1 errors only, anything else
// nothing. A line of no event, or of an index the table does not hold, is full.
int LevelOf(const Core& core, int eventIndex) {
    if (!core.EventTable.Holds(eventIndex)) return 2;
    const std::string& flags = core.EventTable[std::size_t(eventIndex)][fldLogFlags];
    if (flags.empty() || flags[0] < '0' || flags[0] > '9') return 0;
    return flags[0] - '0';
}

void ExpandDateTime(const Core& core, std::string& text) {
    if (text.compare(0, kDateTimeMarker.size(), kDateTimeMarker) != 0) return;
    const LocalDateTime now = core.svc.clock->Now();
    text = core.svc.format->ShortDate(now) + " at " + FormatHms24(now) + " - " + text.substr(kDateTimeMarker.size());
}

// The main program stops at the first failing step and says why; the runner,
// which shows no boxes, tries every step.
class RotationSteps {
public:
    explicit RotationSteps(Core& core) : core_(core) {}

    // False when the rotation must stop.
    bool Run(const ErrorInfo& result) {
        if (!result.failed()) return true;
        if (!first_.failed()) first_ = result;
        if (core_.mode.isRunner) return true;
        PromptRequest box;
        box.text = "Error #" + std::to_string(result.number) + " - " + result.description;
        box.title = kApplicationTitle;
        box.buttons = PromptButtons::Ok;
        core_.svc.prompt->Ask(box);
        return false;
    }
    const ErrorInfo& first() const { return first_; }

private:
    Core& core_;
    ErrorInfo first_;
};

}  // namespace

ErrorInfo WriteLog(Core& core, int eventIndex, std::string& text, int kind) {
    if (core.settings.KeepLog == 0) return {};
    if (text == kCheckLogSize) return RotateLog(core);
    const int level = LevelOf(core, eventIndex);
    if (level != 2 && !(level == 1 && kind == kLogError)) return {};
    ExpandDateTime(core, text);
    std::string line = text.empty() ? std::string() : core.mode.logPrefix + text;
    line += "\r\n";
    return core.svc.fs->Append(LogPath(core), line);
}

ErrorInfo WriteLog(Core& core, int eventIndex, std::string_view text, int kind) {
    std::string copy(text);
    return WriteLog(core, eventIndex, copy, kind);
}

ErrorInfo RotateLog(Core& core) {
    if (core.gExiting) return {};
    FileSystem& fs = *core.svc.fs;
    const std::string log = LogPath(core);
    const auto stamp = fs.Stamp(log);
    if (!stamp || stamp->size <= kLargestKeptLog) return {};

    auto exists = [&](const std::string& path) { return fs.Stamp(path).has_value(); };
    RotationSteps steps(core);
    const std::string newest = NewestCopyPath(core);
    if (exists(newest)) {
        for (int n = kNumberedCopies; n >= 2; --n) {
            const std::string to = NumberedCopyPath(core, n);
            const std::string from = NumberedCopyPath(core, n - 1);
            if (exists(to) && !steps.Run(fs.Remove(to))) return steps.first();
            if (exists(from) && !steps.Run(fs.Rename(from, to))) return steps.first();
        }
        if (!steps.Run(fs.Rename(newest, NumberedCopyPath(core, 1)))) return steps.first();
    }
    const ErrorInfo moved = fs.Rename(log, newest);
    if (moved.failed()) {
        // The live log stays: an empty one in its place would lose every line.
        steps.Run(moved);
        if (core.mode.isRunner) {
            core.gErrorMessage = FormatErrorText(moved, "RotateLog");
            WriteLog(core, kNoEvent, "[DT]" + core.gErrorMessage, kLogError);
        }
        return steps.first();
    }
    // The other program may have appended (and so created the log) meanwhile.
    if (!exists(log)) steps.Run(fs.CreateEmpty(log));
    return steps.first();
}

}  // namespace tavrix
