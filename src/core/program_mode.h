#pragma once
// The runner builds the same core and engine as the main program; every point
// where the two differ reads this record instead of keeping a copied routine.

namespace tavrix {

struct ProgramMode {
    bool isRunner = false;
    // Text comparisons in the scheduler routines.
    bool caseSensitiveCompare = false;
    // Prefix put before every non-empty log line.
    const char* logPrefix = "";
    // Polls sleep this long between rounds.
    int pollSleepMs = 100;
    // Message-pumping waits sleep this long per round (the main program spins on the pump).
    int waitRoundSleepMs = 0;
    // Polls take messages while they pause: the runner hears a stop, and
    // answers it, in any step of a run.
    bool pollsPump = false;
    // Questions and dialogs may be shown.
    bool interactive = true;
};

inline ProgramMode MarlekMode() { return ProgramMode{}; }

inline ProgramMode WexloMode() {
    ProgramMode m;
    m.isRunner = true;
    m.caseSensitiveCompare = true;
    m.logPrefix = "[ZR] ";
    m.pollSleepMs = 10;
    m.waitRoundSleepMs = 1;
    m.pollsPump = true;
    m.interactive = false;
    return m;
}

}  // namespace tavrix
