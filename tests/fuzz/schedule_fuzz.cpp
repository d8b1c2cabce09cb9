// The schedule fields and the due scan: a table of clock-scheduled events made
// from the input is scanned second by second, and the runs must be exactly
// those a plain rule finds by asking each event about each second.
#include <string>
#include <vector>

#include "core/due_scan.h"
#include "core/schedule_rules.h"
#include "core/event_table.h"
#include "core/scheduler_fakes.h"
#include "engine/alarm_model.h"
#include "engine/keystroke_list.h"
#include "engine/program_event.h"
#include "fuzz/fuzz_support.h"

using namespace tavrix;

namespace {

constexpr int kScanSeconds = 90;
constexpr std::size_t kMostEvents = 8;
// The fields an input line fills, in turn, for each event.
constexpr int kFieldsFromInput[] = {fldScheduleType, fldDaySpec, fldDateSpec, fldHour, fldMinute, fldSecond, fldEnable};

std::vector<std::string_view> Lines(std::string_view input) {
    std::vector<std::string_view> lines;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        lines.push_back(input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    return lines;
}

// The decoders of the numeric fields, on every line: no value of theirs may
// leave the range of its field.
void DecodeFields(std::string_view line) {
    const RemoteShutdown shutdown = ParseRemoteShutdown(line);
    FUZZ_CHECK(shutdown.warningSeconds >= 0 && shutdown.warningSeconds <= kMostShutdownWarningSeconds);
    const AlarmLook look = ParseAlarmLook(line);
    FUZZ_CHECK(look.fontSize >= 0 && look.fontSize <= kMostFontSize);
    FUZZ_CHECK(look.colour >= kLeastColour && look.colour <= kMostColour);
    const AlarmLookParts parts = ReadAlarmLook(line);
    FUZZ_CHECK(parts.fontSize >= 0 && parts.fontSize <= kMostFontSize);
    FUZZ_CHECK(AlarmCloseSeconds(line) >= 0);
    FUZZ_CHECK(CloseTimerSeconds(line) >= 0);
    ParseFileFunction(line);
    ParseRepeatCode(line);
    ParseWatchInterval(line);
    ChecksFromIgnoreErrors(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    fuzz::FuzzCore t(size & 1 ? WexloMode() : MarlekMode());
    t.core.settings.YieldToOthers = 0;
    test::SchedulerClock clock(t.clock);
    test::CountingPump pump(clock);
    t.core.svc.pump = &pump;
    // The first bytes choose the moment: a day of 2026 to 2029 and a second of it.
    const int dayOfYear = data[0] % 28 + 1;
    const int month = data[1] % 12 + 1;
    const int year = 2026 + data[2] % 4;
    const int secondOfDay = (data[3] * 337) % 86400;
    clock.Start(year, month, dayOfYear, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);

    const auto lines = Lines(fuzz::Bytes(data + 4, size - 4));
    for (const std::string_view line : lines) DecodeFields(line);
    const std::size_t perEvent = std::size(kFieldsFromInput);
    for (std::size_t first = 0; first < lines.size() && t.core.EventTable.size() < kMostEvents; first += perEvent) {
        EventRecord e{};
        e[fldType] = "Event";
        e[fldLogFlags] = "20000000";
        for (std::size_t f = 0; f < perEvent && first + f < lines.size(); ++f)
            e[kFieldsFromInput[f]] = std::string(lines[first + f]);
        test::Reshape(t.core, [&](EventList& more) { more.push_back(e); });
    }
    NormalizeEventFields(t.core);
    const bool caseSensitive = t.core.mode.isRunner;

    test::RecordingDispatcher dispatcher;
    test::FakeWindows windows;
    test::FakeFiles files;
    DueScanServices services{dispatcher, windows, files};
    std::vector<std::string> expected;
    for (int s = 0; s <= kScanSeconds; ++s) {
        if (s > 0) clock.PassSeconds(1);
        for (std::size_t i = 0; i < t.core.EventTable.size(); ++i) {
            const EventRecord& e = t.core.EventTable[i];
            const ScheduleKind kind = ClassifySchedule(e[fldScheduleType], caseSensitive);
            if (kind == ScheduleKind::None || kind == ScheduleKind::OnWindow || kind == ScheduleKind::FileChange) continue;
            if (!IsEventEnabled(e[fldEnable])) continue;
            if (ClockSlotRun(e, t.clock.now, caseSensitive) != SlotRun::None)
                expected.push_back(std::to_string(i) + " " + FormatHms24(t.clock.now));
        }
        CheckDueEvents(t.core, services);
    }
    std::vector<std::string> ran;
    for (const auto& r : dispatcher.runs) ran.push_back(std::to_string(r.index) + " " + r.at);
    if (ran != expected) {
        for (const auto& r : ran) std::fprintf(stderr, "ran      %s\n", r.c_str());
        for (const auto& r : expected) std::fprintf(stderr, "expected %s\n", r.c_str());
    }
    FUZZ_CHECK(ran == expected);
    return 0;
}
