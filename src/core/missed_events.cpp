#include "core/missed_events.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/calendar.h"
#include "core/event_fields.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "core/run_stamp_record.h"
#include "core/schedule_rules.h"
#include "core/table_routines.h"
#include "core/time_text.h"

namespace tavrix {
namespace {

// Whole minutes since the epoch of a second on a day; comparisons "by minutes"
// drop the seconds.
std::int64_t MinuteOf(std::int64_t days, std::int64_t secondOfDay) {
    return (days * kSecondsPerDay + secondOfDay) / 60;
}

// "mm-dd-yyyy" at the start of the text, a date that exists.
std::optional<std::int64_t> ReadMdy(std::string_view text) {
    CivilDate date;
    if (!ReadMonthDayYear(text, date)) return std::nullopt;
    return DaysFromCivil(date.year, date.month, date.day);
}

std::optional<int> ReadClockPart(std::string_view text, int limit) {
    const double v = LeadingNumber(text);
    if (v < 0 || v >= limit) return std::nullopt;
    return int(v);
}

std::string_view Tail(std::string_view text, std::size_t from) {
    return from < text.size() ? text.substr(from) : std::string_view();
}

// The day of the slot of a Month Week code in the given month: the week-th
// such weekday, week 5 = the last (the fourth where there is no fifth), as
// the scan runs it.
std::int64_t MonthWeekSlot(int year, int month, const MonthWeek& mw) {
    return DaysFromCivil(year, month, MonthWeekDay(year, month, mw.weekday - 1, mw.week));
}

struct Verdict {
    bool missed = false;
    std::string text;
    std::int64_t slotMinute = 0;  // the slot the miss is about
    std::int64_t slot = 0;        // the same, as a local second (LocalSerial)
};

class Judge {
public:
    Judge(const Core& core, const EventRecord& e, const LocalDateTime& now)
        : core_(core), e_(e), now_(now), today_(DaysOf(now)), nowMinute_(LocalSerial(now) / 60) {}

    Verdict Decide() {
        const bool cs = core_.mode.caseSensitiveCompare;
        if (!IsEventEnabled(e_[fldEnable])) return {};
        kind_ = ClassifySchedule(e_[fldScheduleType], cs);
        if (kind_ != ScheduleKind::Weekly && kind_ != ScheduleKind::MonthDay && kind_ != ScheduleKind::MonthWeek &&
            kind_ != ScheduleKind::OneDate)
            return {};
        const auto h = ReadClockPart(e_[fldHour], 24);
        const auto m = ReadClockPart(e_[fldMinute], 60);
        const auto s = ReadClockPart(e_[fldSecond], 60);
        if (!h || !m || !s) return {};
        runAt_ = *h * 3600 + *m * 60 + *s;
        x_ = runAt_;
        const bool oneDate = kind_ == ScheduleKind::OneDate;
        repeat_ = ParseRepeatCode(Tail(e_[oneDate ? fldDateSpec : fldDaySpec], oneDate ? 10 : 7));
        if (repeat_.count < 1 || repeat_.gap < 1) repeat_.on = false;
        lastDate_ = ReadMdy(e_[fldLastRunDate]);
        const auto lastTime = ParseTimeOfDay(e_[fldLastRunTime], core_.svc.format->Markers());
        // A stamp without a readable time counts as earlier than any slot of its day.
        lastSecond_ = lastTime ? *lastTime : -60;

        switch (kind_) {
            case ScheduleKind::Weekly:
                return Weekly();
            case ScheduleKind::MonthDay:
                return MonthDay();
            case ScheduleKind::MonthWeek:
                return MonthWeekRule();
            default:
                return OneDateRule();
        }
    }

private:
    bool BeforeNow(std::int64_t day, int second) const { return MinuteOf(day, second) < nowMinute_; }
    bool LastBeforeX() const { return lastSecond_ / 60 < x_ / 60; }

    // X := the latest minute or hour repeat on the day that lies before now.
    // Repeats that would pass midnight never run, so they are never late.
    void AdjustTimeRepeats(std::int64_t day) {
        if (!BeforeNow(day, runAt_)) return;
        timeRepeats_ = true;
        const std::int64_t gap = std::int64_t(repeat_.gap) * (repeat_.unit == 0 ? 60 : 3600);
        for (std::int64_t j = 1; j <= repeat_.count; ++j) {
            const std::int64_t at = runAt_ + j * gap;
            if (at >= kSecondsPerDay || !BeforeNow(day, int(at))) break;
            x_ = int(at);
        }
    }

    // E := the latest E + j * step days that is not after today.
    void AdjustDayRepeats(std::int64_t stepDays) {
        std::int64_t best = e_day_;
        for (std::int64_t j = 1; j <= repeat_.count; ++j) {
            const std::int64_t d = e_day_ + j * stepDays;
            if (d > today_) break;
            best = d;
        }
        advanced_ = best != e_day_;
        e_day_ = best;
    }

    void AdjustClockRules(bool dayExists) {
        if (!repeat_.on) return;
        const int u = repeat_.unit;
        if ((u == 2 || u == 3) && dayExists && e_day_ < today_) {
            AdjustDayRepeats(std::int64_t(repeat_.gap) * (u == 3 ? 7 : 1));
        } else if (u == 0 || u == 1) {
            AdjustTimeRepeats(e_day_);
        }
    }

    // The due scan must agree that the event runs in the slot; a slot it never
    // runs (for example a day repeat of a weekly event) cannot be missed.
    Verdict Missed(std::string text) const {
        const LocalDateTime at = FromLocalSerial(e_day_ * kSecondsPerDay + x_);
        if (ClockSlotRun(e_, at, core_.mode.caseSensitiveCompare) == SlotRun::None) return {};
        return Verdict{true, std::move(text), MinuteOf(e_day_, x_), e_day_ * kSecondsPerDay + x_};
    }

    std::string XText() const {
        LocalDateTime t = DateOf(e_day_);
        t.hour = x_ / 3600;
        t.minute = x_ / 60 % 60;
        t.second = x_ % 60;
        return core_.svc.format->TimeText(t);
    }

    std::string EText() const { return core_.svc.format->ShortDate(DateOf(e_day_)); }

    Verdict Weekly() {
        const int todayWeekday = WeekdayOf(now_.year, now_.month, now_.day);  // 0 = Sunday
        const std::string_view code = e_[fldDaySpec];
        int flagged = -1;
        for (int d = todayWeekday; d >= 0; --d) {
            if (std::size_t(d) < code.size() && d < 7 && code[std::size_t(d)] == '1') {
                flagged = d;
                break;
            }
        }
        if (flagged < 0) return {};
        e_day_ = today_ - (todayWeekday - flagged);
        AdjustClockRules(true);
        if (lastDate_ && *lastDate_ == e_day_) {
            if (LastBeforeX() && BeforeNow(e_day_, x_))
                return Missed("wasn't run at the expected time on " + e_[fldLastRunDate] + "\rThis was last run at " +
                              e_[fldLastRunTime] + ", but should have run at " + XText());
            return {};
        }
        if (e_day_ < today_) return Missed("wasn't run on the expected date (before today)");
        if (BeforeNow(e_day_, x_)) return Missed(TodayText());
        return {};
    }

    Verdict MonthDay() {
        const int d = MonthDayOf(e_[fldDaySpec]);
        if (d < 1 || d > 32) return {};
        const int day = d == 32 ? DaysInMonth(now_.year, now_.month) : d;
        e_day_ = DaysOf(LocalDateTime{now_.year, now_.month, 1}) + day - 1;
        AdjustClockRules(true);
        if (lastDate_ && *lastDate_ == e_day_) {
            if (timeRepeats_) return {};
            if (LastBeforeX() && BeforeNow(e_day_, x_))
                return Missed("wasn't run at the expected time on " + e_[fldLastRunDate] + ".  It was last run at " +
                              e_[fldLastRunTime] + ", but should have run at " + XText());
            return {};
        }
        if (e_day_ < today_) return Missed("wasn't run on the expected date (" + EText() + ")");
        if (e_day_ > today_) return {};
        if (BeforeNow(e_day_, x_)) return Missed(TodayText());
        return {};
    }

    // Positions are compared as dates in the current month: a week-and-weekday
    // order would misplace days of a week that does not start on Sunday, and
    // the last week of a month is not always its fifth.
    Verdict MonthWeekRule() {
        const MonthWeek mw = MonthWeekOf(e_[fldDaySpec]);
        if (mw.weekday < 1 || mw.weekday > 7 || mw.week < 1) return {};
        e_day_ = MonthWeekSlot(now_.year, now_.month, mw);
        AdjustClockRules(false);
        const std::string dayText = "wasn't run on the last expected day.  It should have run on " + DayName(mw.weekday);
        if (!lastDate_) {
            if (e_day_ < today_) return Missed(dayText);
            // On the slot's own day it is missed only once its time has passed.
            if (e_day_ == today_ && BeforeNow(e_day_, x_)) return Missed(TodayText());
            return {};
        }
        const LocalDateTime last = DateOf(*lastDate_);
        const bool thisMonth = last.year == now_.year && last.month == now_.month;
        if (*lastDate_ == e_day_) {
            if (LastBeforeX() && BeforeNow(e_day_, x_))
                return Missed("wasn't run at the last expected time.  It should have run at " + XText());
            return {};
        }
        if (!thisMonth || *lastDate_ < e_day_) {
            if (e_day_ < today_) return Missed(dayText);
            if (e_day_ == today_ && BeforeNow(e_day_, x_)) return Missed(TodayText());
        }
        return {};
    }

    Verdict OneDateRule() {
        const std::string_view dateText = e_[fldDateSpec];
        const auto date = ReadMdy(dateText);
        if (!date) return {};
        e_day_ = *date;
        if (repeat_.on) {
            const int u = repeat_.unit;
            if ((u == 0 || u == 1) && e_day_ == today_) {
                AdjustTimeRepeats(e_day_);
            } else if ((u == 2 || u == 3) && e_day_ < today_) {
                AdjustDayRepeats(std::int64_t(repeat_.gap) * (u == 3 ? 7 : 1));
            } else if (u == 4 && e_day_ < today_) {
                const std::int64_t base = e_day_;
                for (long j = 1; j <= repeat_.count; ++j) {
                    const std::int64_t d = AddMonths(base, j * long(repeat_.gap));
                    if (d > today_) break;
                    e_day_ = d;
                }
                advanced_ = e_day_ != base;
            }
        }
        if (!lastDate_ || *lastDate_ < e_day_) {
            if (e_day_ < today_) {
                const std::string shown = advanced_ ? EText() : std::string(dateText.substr(0, 10));
                return Missed("wasn't run when last expected.  It should have run on " + shown + " at " + XText());
            }
            if (e_day_ > today_) return {};
            if (BeforeNow(e_day_, x_)) return Missed(TodayText());
            return {};
        }
        if (e_day_ == today_ && *lastDate_ == today_ && LastBeforeX() && BeforeNow(e_day_, x_))
            return Missed(TodayText());
        return {};
    }

    std::string TodayText() const { return "wasn't run at the expected time today.  It should have run at " + XText(); }

    const Core& core_;
    const EventRecord& e_;
    const LocalDateTime now_;
    const std::int64_t today_;
    const std::int64_t nowMinute_;
    ScheduleKind kind_ = ScheduleKind::None;
    RepeatCode repeat_;
    int runAt_ = 0;
    int x_ = 0;
    std::int64_t e_day_ = 0;
    bool advanced_ = false;
    bool timeRepeats_ = false;
    std::optional<std::int64_t> lastDate_;
    int lastSecond_ = 0;
};

Verdict JudgeEvent(const Core& core, int index, const LocalDateTime& now) {
    if (index < 0 || index >= int(core.EventTable.size())) return {};
    return Judge(core, core.EventTable[std::size_t(index)], now).Decide();
}

// Whether the stamp lies on or after the slot. Every report stamps now, so a
// slot of an earlier day is not reported (or run) again at every later check.
// A time that cannot be read counts as the end of its day: the check's own
// stamp may be in such a form, and reading it as midnight would report the
// day's slot at every check.
bool StampCoversSlot(const EventRecord& e, std::int64_t slotMinute, const TimeMarkers& markers) {
    const auto date = ReadMdy(e[fldLastRunDate]);
    if (!date) return false;
    const auto time = ParseTimeOfDay(e[fldLastRunTime], markers);
    return MinuteOf(*date, time ? *time : kSecondsPerDay - 1) >= slotMinute;
}

class CheckGuard {
public:
    explicit CheckGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~CheckGuard() { flag_ = false; }
    CheckGuard(const CheckGuard&) = delete;
    CheckGuard& operator=(const CheckGuard&) = delete;

private:
    bool& flag_;
};

}  // namespace

std::string MissedEventText(const Core& core, int index, const LocalDateTime& now) {
    return JudgeEvent(core, index, now).text;
}

void CheckMissedEvents(Core& core, MissedCheckServices& services) {
    if (core.gMissedCheckActive) return;
    CheckGuard guard(core.gMissedCheckActive);
    // A rerun pumps messages: no due scan nests in the check, and the table
    // keeps its shape until the check is done.
    BusyGuard busy(core.scheduler.mBusy);
    TableLock held(core.scheduler.tableLock);
    // Stamps the other program has put on the record since this one read it.
    FoldStampRecord(core);
    const LocalDateTime now = core.svc.clock->Now();
    const int option = core.settings.RerunOpt;
    bool logged = false;
    for (int i = 0; i < int(core.EventTable.size()); ++i) {
        if (core.gExiting) break;
        Verdict v;
        try {
            v = JudgeEvent(core, i, now);
        } catch (...) {
            continue;  // one unreadable event does not stop the others
        }
        if (!v.missed) continue;
        const EventRecord& e = core.EventTable[std::size_t(i)];
        if (StampCoversSlot(e, v.slotMinute, core.svc.format->Markers())) continue;
        const std::string name = e[fldDescription].empty() ? std::string("#").append(std::to_string(i)) : e[fldDescription].str();
        const std::string what = e[fldType] + " " + name + " " + v.text;
        int stampAt = i;
        if (option == 0) {
            WriteLog(core, kNoEvent, "Missed event - " + what, kLogInfo);
            logged = true;
        } else if (option == 1) {
            if (!core.settings.NotifyMode.empty() && !core.settings.NotifyFlags.empty() &&
                core.settings.NotifyFlags[0] == '1') {
                core.notice.gNotifySubject = "QV Notify: Missed Event";
                core.notice.gNotifyBody = what;
                std::string method;
                services.notifier.SendNotification(core, method);
            }
        } else if (option == 2) {
            WriteLog(core, kNoEvent, "Running missed event - " + what, kLogInfo);
            logged = true;
            const std::string trigger = core.mode.isRunner ? std::string() : e[fldScheduleType].str();
            EventRef rerun = EventRef::At(core, i);
            core.scheduler.gRunIndex = i;
            try {
                // A rerun is the missed slot's run: its day's exclusion holds.
                services.dispatcher.Run(core, i, trigger, FromLocalSerial(v.slot));
            } catch (...) {
                // The dispatcher reports its own failures; the stamp still applies.
            }
            // The stamp goes to the event that was rerun, or nowhere.
            const auto after = rerun.Resolve(core);
            if (!after) continue;
            stampAt = *after;
        }
        {
            StampLastRun(core, stampAt, core.svc.clock->Now());
        }
    }
    if (logged) WriteLog(core, kNoEvent, std::string_view(), kLogInfo);
}

}  // namespace tavrix
