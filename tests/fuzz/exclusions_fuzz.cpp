// The excluded-dates file and field: split, joined and split again give the
// same dates, and each date is compared with today without harm.
#include "core/event_table.h"
#include "core/run_dispatcher.h"
#include "fuzz/fuzz_support.h"

using namespace tavrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::Bytes(data, size);
    const std::vector<std::string> dates = SplitDateExclusions(input);
    FUZZ_CHECK(SplitDateExclusions(JoinDateExclusions(dates)) == dates);
    test::EnUsFormat format;
    test::FakeClock clock;
    clock.Set(2026, 12, 15, 7, 13, 5);
    for (const std::string& date : dates) IsTodayDateText(format, date, clock.now);
    IsTodayDateText(format, input, clock.now);
    return 0;
}
