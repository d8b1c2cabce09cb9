/*
 * Computes what the alarm window shows and drives its lifetime. The free functions parse the
 * stored look field (font|size|colour|icon path), decode its colour, turn the close-after minutes
 * into timer ticks and lay out the message, widening the window until its text fits. AlarmSession
 * runs one alarm: Load reads the event named by gAlarmIndex and starts sound and window, the two
 * timers flash, repeat and count down, and QueryUnload ends it once. Each field read resolves the
 * event again, so a moved row is followed and a removed one reads as empty.
 */
#include "engine/alarm_model.h"

#include <algorithm>
#include <cmath>

#include "core/event_log.h"
#include "core/event_table.h"
#include "core/path_routines.h"

namespace tavrix {
namespace {

std::string_view Between(std::string_view text, std::size_t from, std::size_t to) {
    // A start past the end gives an empty view instead of letting substr throw.
    if (from > text.size()) return {};
    return text.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
}

// Splits at CR LF, a lone CR or a lone LF.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // The text after the last break is always added, so "a\n" gives two lines, the second empty,
    // and an empty text gives one empty line.
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

AlarmLookParts ReadAlarmLook(std::string_view look) {
    AlarmLookParts parts;
    const std::size_t first = look.find('|');
    // Without any bar every part keeps its default.
    if (first == std::string_view::npos) return parts;
    parts.fontName = std::string(look.substr(0, first));
    const std::size_t second = look.find('|', first + 1);
    parts.fontSize = int(LeadingNumberIn(Between(look, first + 1, second), 0, kMostFontSize));
    if (second == std::string_view::npos) return parts;
    const std::size_t third = look.find('|', second + 1);
    // The colour is read only when a third bar follows it; everything after that bar, bars
    // included, is the icon path.
    if (third == std::string_view::npos) return parts;
    parts.colour = LeadingNumberIn(Between(look, second + 1, third), kLeastColour, kMostColour);
    const std::string_view iconPath = look.substr(third + 1);
    if (!iconPath.empty()) {
        parts.iconFolder = PathPart(iconPath);
        parts.iconFile = FilePart(iconPath);
        parts.storedIconPath = std::string(iconPath);
    }
    return parts;
}

std::string AlarmIconPath(const AlarmLookParts& parts) {
    const std::string_view stored = parts.storedIconPath;
    // The stored spelling is kept while the folder and file still split from it unchanged; any
    // edit rebuilds the path from the parts.
    if (!stored.empty() && parts.iconFolder == PathPart(stored) && parts.iconFile == FilePart(stored))
        return parts.storedIconPath;
    return JoinPath(parts.iconFolder, parts.iconFile);
}

std::string WriteAlarmLook(const AlarmLookParts& parts) {
    return parts.fontName + "|" + std::to_string(parts.fontSize) + "|" + std::to_string(parts.colour) + "|" +
           AlarmIconPath(parts);
}

AlarmColour DecodeAlarmColour(long stored) {
    AlarmColour c;
    const auto bits = static_cast<unsigned long>(stored) & 0xFFFFFFFFul;
    // A top byte of 0x80 marks a system colour whose index is the low byte, so 0x80000005 gives
    // index 5; otherwise only 0 to 0xFFFFFF is taken as RGB.
    if ((bits & 0xFF000000ul) == 0x80000000ul) {
        c.system = true;
        c.systemIndex = int(bits & 0xFFul);
    } else if (stored >= 0 && bits <= 0xFFFFFFul) {
        c.rgb = bits;
    }
    // Anything else is refused, and the text stays black.
    return c;
}

long AlarmCloseSeconds(std::string_view terminateAfter) {
    if (terminateAfter.empty()) return 0;
    // A negative time would close the window at its first tick, before anyone
    // saw it; it counts as never.
    const double seconds = std::nearbyint(LeadingNumber(terminateAfter) * 60.0);
    if (!(seconds > 0)) return 0;
    return seconds < double(kInt32Most) ? long(seconds) : kInt32Most;
}

std::string NextAlarmWrapToken(std::string& text) {
    std::string piece;
    // A piece runs up to and including the first space, CR, LF or hyphen: "ab-cd ef" yields "ab-",
    // "cd " and "ef", and an empty text yields "", which ends the layout loop.
    const std::size_t p = text.find_first_of(" \r\n-");
    if (p == std::string::npos) {
        piece.swap(text);
        return piece;
    }
    piece = text.substr(0, p + 1);
    text.erase(0, p + 1);
    return piece;
}

long AlarmTextWidth(const AlarmTextMeasure& measure, std::string_view text) {
    long widest = 0;
    for (std::string_view line : Lines(text)) widest = std::max(widest, measure.LineWidth(line));
    return widest;
}

long AlarmTextHeight(const AlarmTextMeasure& measure, std::string_view text) {
    return long(Lines(text).size()) * measure.LineHeight();
}

long AlarmLeftMargin(const AlarmTextMeasure& measure, const AlarmFrame& frame, bool iconShown) {
    // The margin is one "0" wide, plus 120 twips and a 32-pixel icon when the icon shows; at 15
    // twips per pixel the icon adds 600.
    return measure.LineWidth("0") + (iconShown ? 120 + 32 * frame.twipsPerPixel : 0);
}

AlarmTextLayout LayoutAlarmText(std::string_view message, const AlarmTextMeasure& measure, long windowWidth,
                                long leftMargin, bool runner) {
    AlarmTextLayout layout;
    const long lineHeight = measure.LineHeight();
    std::string rest(message);
    long x = leftMargin;
    long y = kAlarmTextTop;
    bool afterCr = false;
    for (;;) {
        std::string piece = runner ? NextAlarmWrapToken(rest) : NextWrapToken(rest);
        if (piece.empty()) break;
        const char end = piece.back();
        // The break character is never printed; it only decides below whether the line ends.
        if (end == '\r' || end == '\n') piece.pop_back();
        const long width = measure.LineWidth(piece);
        // A piece wider than a whole line stands on a line of its own rather
        // than pushing out an empty one.
        if (x > leftMargin && x + width > windowWidth - kAlarmRightMargin) {
            y += lineHeight;
            x = leftMargin;
        }
        // A piece that was only a break is not recorded but still moves the pen.
        if (!piece.empty()) layout.pieces.push_back(AlarmPiece{piece, x, y});
        x += width;
        // The main program drops a line feed; the runner prints it, which
        // breaks the line unless a carriage return just did.
        if (end == '\r' || (end == '\n' && runner && !afterCr)) {
            y += lineHeight;
            x = leftMargin;
        }
        afterCr = end == '\r';
    }
    // This is the top of the last line; SizeAlarmWindow adds room below it for that line and the
    // buttons.
    layout.lastPrintLine = y;
    return layout;
}

AlarmGeometry SizeAlarmWindow(std::string_view message, const AlarmTextMeasure& measure, const AlarmFrame& frame,
                              bool iconShown, int fontSize, bool muteRoom, bool runner) {
    AlarmGeometry g;
    long w = AlarmTextWidth(measure, message) + (iconShown ? 32 * frame.twipsPerPixel : 0);
    w = std::max(w, kAlarmMinTextWidth);
    const long half = frame.screenWidth / 2;
    if (half >= w) {
        // Text no wider than half the screen only gets a margin of two "00" widths.
        g.width = w + 2 * measure.LineWidth("00");
    } else {
        long h = std::max(1L, AlarmTextHeight(measure, message));
        // Width halves and height doubles until twice the height reaches the width, or in the
        // runner until half the height does: w 8000 and h 1000 stop at w 4000, h 2000 in the main
        // program.
        while (!(runner ? h / 2 >= w : 2 * h >= w)) {
            w /= 2;
            h *= 2;
        }
        // The reshaped width never drops below half the screen.
        g.width = std::max(w, half);
    }

    g.leftMargin = AlarmLeftMargin(measure, frame, iconShown);
    const long growth = std::max(1, fontSize);
    const long maxHeight = long(0.9 * double(frame.screenHeight));
    // A layout is accepted only when it is no taller than wide and within 90% of the screen
    // height; each retry widens by a step of 11, then 12, 13 ... times the font size.
    long step = 10 * growth;
    for (;;) {
        const AlarmTextLayout layout = LayoutAlarmText(message, measure, g.width, g.leftMargin, runner);
        const long needed = layout.lastPrintLine + long(1.5 * double(frame.closeHeight)) + 2 * measure.LineHeight();
        if (needed <= g.width && needed <= maxHeight) {
            g.height = needed;
            break;
        }
        // A window as wide as the screen cannot grow further: its text is cut
        // rather than the window run off the screen.
        if (g.width >= frame.screenWidth) {
            g.height = std::min({needed, maxHeight, g.width});
            break;
        }
        step += growth;
        g.width = std::min(g.width + step, std::max(frame.screenWidth, 0L));
    }

    const long mute = muteRoom ? frame.muteWidth + kAlarmButtonGap : 0;
    // Close and mute are centred as one group, so with mute room the close button moves left by
    // half of the mute width and gap.
    g.closeLeft = g.width / 2 - (frame.closeWidth + mute) / 2;
    // The top is measured inside the frame's non-client height, leaving a quarter of a button's
    // height below the buttons.
    g.buttonTop = g.height - frame.nonClientHeight - long(1.25 * double(frame.closeHeight));
    g.muteLeft = g.closeLeft + frame.closeWidth + kAlarmButtonGap;
    return g;
}

// ---- AlarmSession ----------------------------------------------------------

int AlarmSession::Index() const {
    // Resolved on each call, so the session follows its event when rows move and gets kNoEvent
    // once it is gone.
    const auto now = event_.Resolve(core_);
    return now ? *now : kNoEvent;
}

const FieldText& AlarmSession::Field(int field) const {
    static const FieldText kNone;
    const int i = Index();
    // A removed event reads as empty fields, which makes WaveOn false and names blank.
    if (i == kNoEvent) return kNone;
    return core_.EventTable[std::size_t(i)][std::size_t(field)];
}

// index names another alarm that fired while this window is open; an index outside the table logs
// nothing.
void AlarmSession::LogNotShown(int index) const {
    if (index < 0 || std::size_t(index) >= core_.EventTable.size()) return;
    WriteLog(core_, index,
             "Alarm " + core_.EventTable[std::size_t(index)][fldDescription] +
                 " not shown: the alarm window is open for " + Field(fldDescription),
             kLogInfo);
}

bool AlarmSession::WaveOn() const { return Field(fldWaveOn) == "T"; }
int AlarmSession::Style() const { return int(LeadingNumberIn(Field(fldStyle), kInt32Least, kInt32Most)); }
std::string AlarmSession::IconPath() const { return AlarmIconPath(look_); }

std::string AlarmSession::TimeNow() const { return core_.svc.format->TimeText(core_.svc.clock->Now()); }

bool AlarmSession::Load() {
    // An exiting runner shows nothing and sets no session state.
    if (core_.mode.isRunner && core_.gExiting) return false;
    event_ = EventRef::At(core_, core_.gAlarmIndex);
    const int index = Index();
    const LocalDateTime now = core_.svc.clock->Now();
    WriteLog(core_, index, core_.svc.format->ShortDate(now) + " at " + core_.svc.format->TimeText(now), kLogInfo);
    WriteLog(core_, index, "Running Alarm : " + Field(fldDescription), kLogInfo);

    message_ = Field(fldMessage);
    if (!message_.empty()) {
        look_ = ReadAlarmLook(Field(fldAlarmLook));
        // The icon counts only when a file is named and exists at the path IconPath builds.
        iconShown_ = !look_.iconFile.empty() && FileExists(*core_.svc.fs, IconPath());
        view_.Arrange();
        closeSeconds_ = AlarmCloseSeconds(Field(fldTerminateAfter));
        // Counting starts at 1, and Timer2 closes on the call that finds the count at
        // closeSeconds_.
        tickCount_ = 1;
    } else if (!WaveOn()) {
        WriteLog(core_, index, "No alarm text or sound file!", kLogError);
    } else if (!FileExists(*core_.svc.fs, JoinPath(Field(fldWaveDir), Field(fldWaveFile)))) {
        WriteLog(core_, index, "Alarm sound file not found!", kLogError);
    }

    if (WaveOn()) {
        view_.ShowMute();
        muted_ = false;
        PlayAlarmSound(true);
        WriteLog(core_, index, "Play wave: " + Field(fldWaveFile), kLogInfo);
    }

    if (message_.empty()) {
        // No window: the sound plays on to its end.
        QueryUnload();
        return false;
    }
    if (AlarmOnTop(Style())) view_.MakeTopmost();
    if (iconShown_) view_.DrawIcon();
    return true;
}

void AlarmSession::PlayAlarmSound(bool first) {
    const std::string& folder = Field(fldWaveDir);
    if (folder.empty()) {
        sound_.Beep();
        return;
    }
    const bool started = sound_.Play(JoinPath(folder, Field(fldWaveFile)));
    // A repeat enables mute even when its start fails; only a failed first start falls back to a
    // beep.
    if (started || !first) {
        view_.EnableMute();
    } else {
        sound_.Beep();
    }
}

void AlarmSession::Timer1() {
    if (unloaded_) return;
    const int style = Style();
    if (AlarmFlashes(style)) view_.FlashCaption();
    if (AlarmRepeatsSound(style) && !muted_ && WaveOn()) PlayAlarmSound(false);
}

void AlarmSession::Timer2() {
    if (unloaded_ || closeSeconds_ == 0) return;
    // With closeSeconds_ 90 the window closes on the 90th call, since Load set the count to 1.
    if (tickCount_ < closeSeconds_) {
        ++tickCount_;
        return;
    }
    WriteLog(core_, Index(), "Alarm shut off at " + TimeNow(), kLogInfo);
    view_.Close();
}

void AlarmSession::CloseClicked() {
    if (unloaded_) return;
    // Only the runner logs the close against the event; the main program logs it with no event.
    const int index = core_.mode.isRunner ? Index() : kNoEvent;
    WriteLog(core_, index, "User Closed Alarm at " + TimeNow(), kLogInfo);
    view_.Close();
}

void AlarmSession::MuteClicked() {
    sound_.Stop();
    // Timer1 checks muted_, so the repeating sound is not restarted after this.
    muted_ = true;
}

void AlarmSession::QueryUnload() {
    // Runs once: later calls and both timers see unloaded_ and do nothing.
    if (unloaded_) return;
    unloaded_ = true;
    WriteLog(core_, Index(), "", core_.mode.isRunner ? kLogInfo : kLogError);
    view_.StopTimers();
    if (WaveOn() && !message_.empty()) sound_.Stop();
}

}  // namespace tavrix
