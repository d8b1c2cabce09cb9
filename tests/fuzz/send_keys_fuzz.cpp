// Send-keys notation and keystroke lists: an item parses into keys that
// release every key and modifier they press, or into error 5 and no key; a
// whole list walks to its end whatever its items hold.
#include <map>
#include <utility>

#include "engine/keystroke_list.h"
#include "engine/send_keys_parser.h"
#include "fuzz/fuzz_support.h"

using namespace tavrix;

namespace {

// Counts presses minus releases per key, told apart by kind plus the named key or the character; a
// count may only be 0 or 1 at each step and must end at 0.
void CheckParsed(std::string_view notation) {
    // Starts with one event so the failure branch proves the parser clears its output instead of
    // leaving it as it was.
    KeyEvents events{KeyEvent{}};
    const ErrorInfo error = ParseSendKeys(notation, events);
    if (error.failed()) {
        FUZZ_CHECK(error.number == kErrInvalidCall);
        FUZZ_CHECK(events.empty());
        return;
    }
    std::map<std::pair<int, int>, int> down;
    for (const KeyEvent& e : events) {
        const auto key = std::make_pair(int(e.kind), e.kind == KeyEvent::Kind::Named ? int(e.key) : int(e.character));
        down[key] += e.down ? 1 : -1;
        FUZZ_CHECK(down[key] == 0 || down[key] == 1);
    }
    for (const auto& [key, count] : down) FUZZ_CHECK(count == 0);
}

// Recycle reports success and does nothing.
class NoRecycleBin : public RecycleBin {
public:
    ErrorInfo Recycle(const std::string&) override { return {}; }
};

// Every window and readiness check passes and every wait returns at once, so a list runs to its
// end; each non-literal expansion is parsed again and checked.
class CheckingTyper : public KeystrokeTyper {
public:
    void Pause(double) override {}
    void WaitOneSecond() override {}
    bool WindowLikeExists(const std::string&) override { return true; }
    ItemCheck CheckBeforeItem(const KeystrokeChecks&) override { return ItemCheck::Go; }
    std::string ForegroundTitle() override { return "Target"; }
    bool ReadyToType(const KeystrokeChecks&) override { return true; }
    ErrorInfo Send(const KeystrokeExpansion& keys) override {
        KeyEvents events;
        // The conversion's error goes back so the list run reacts to it as it would to a real
        // send.
        const ErrorInfo error = KeyEventsOf(keys, events);
        if (!keys.literal) CheckParsed(keys.text);
        return error;
    }
    void ReportError(const ErrorInfo&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::Bytes(data, size);
    CheckParsed(input);
    for (const KeystrokeListKind kind : {KeystrokeListKind::Typing, KeystrokeListKind::CloseKeys}) {
        // A fresh core for each kind, so nothing from the typing run carries into the close-keys
        // run.
        fuzz::FuzzCore t(MarlekMode());
        NoRecycleBin bin;
        CheckingTyper typer;
        KeystrokeListRun run;
        run.kind = kind;
        TypeKeystrokeList(t.core, bin, input, run, typer);
        // Split and classify again on their own; the results are dropped, and only a crash would
        // count.
        for (const KeystrokeItem& item : SplitKeystrokeList(input, kind)) ClassifyKeystrokeItem(item.text, kind);
    }
    return 0;
}
