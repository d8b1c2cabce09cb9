#pragma once
// What the alarm window shows and does, apart from the window itself: the
// alarm's look, the window's size and the places of its text and buttons, and
// every decision of loading, the two timers, the buttons and closing. The
// window only draws and reports; all places and sizes here are in twips.
#include <string>
#include <string_view>
#include <vector>

#include "core/core_state.h"
#include "core/event_table.h"
#include "core/table_routines.h"

namespace tavrix {

// fldAlarmLook as the alarm window reads it. Without any "|" nothing is taken
// (not even the font name); the colour needs its closing third "|".
struct AlarmLookParts {
    std::string fontName;
    int fontSize = 0;
    long colour = 0;
    std::string iconFolder;
    std::string iconFile;
    // The icon path as stored. Folder and file split from it do not always
    // join back to it ("C:bell.ico", "bell.ico"), so it stands for them while
    // they are the ones read from it.
    std::string storedIconPath;
};
AlarmLookParts ReadAlarmLook(std::string_view look);
// The icon file the look names: the stored path, or folder and file joined
// once either was changed.
std::string AlarmIconPath(const AlarmLookParts& parts);
// The stored form: name "|" size "|" colour "|" icon path, where no icon is a
// lone backslash (so an empty look is "|0|0|\\").
std::string WriteAlarmLook(const AlarmLookParts& parts);

// What the alarm window (and the editor's preview) shows for a look without a
// font or a size.
inline constexpr const char* kAlarmDefaultFont = "MS Sans Serif";
inline constexpr int kAlarmDefaultFontSize = 12;

// A stored colour: a plain RGB value, or a system colour (&H800000xx) that the
// window looks up.
struct AlarmColour {
    bool system = false;
    int systemIndex = 0;
    unsigned long rgb = 0;  // 0x00BBGGRR
};
AlarmColour DecodeAlarmColour(long stored);

// fldTerminateAfter in whole seconds (minutes x 60, rounded); 0 = never.
long AlarmCloseSeconds(std::string_view terminateAfter);

// The runner's own wrap: cuts only at the first blank, CR, LF or "-".
std::string NextAlarmWrapToken(std::string& text);

// The window's font as the window measures it.
class AlarmTextMeasure {
public:
    virtual ~AlarmTextMeasure() = default;
    // One line, without line breaks.
    virtual long LineWidth(std::string_view line) const = 0;
    virtual long LineHeight() const = 0;
};
// Of a text of several lines: the widest line, and all lines together.
long AlarmTextWidth(const AlarmTextMeasure& measure, std::string_view text);
long AlarmTextHeight(const AlarmTextMeasure& measure, std::string_view text);

struct AlarmPiece {
    std::string text;  // without its line break
    long x = 0;
    long y = 0;
};
struct AlarmTextLayout {
    std::vector<AlarmPiece> pieces;
    long lastPrintLine = 0;  // the top of the last line
};

// The fixed sizes of the window's parts and the screen, in twips.
struct AlarmFrame {
    long screenWidth = 0;
    long screenHeight = 0;
    long twipsPerPixel = 15;
    long closeWidth = 945;
    long closeHeight = 350;
    long muteWidth = 900;
    // Caption and borders: the window's height less its inner height.
    long nonClientHeight = 0;
};

inline constexpr long kAlarmTextTop = 90;
inline constexpr long kAlarmRightMargin = 120;
inline constexpr long kAlarmMinTextWidth = 2250;
inline constexpr long kAlarmButtonGap = 45;

// The left margin of the text: the width of "0", and room for the icon.
long AlarmLeftMargin(const AlarmTextMeasure& measure, const AlarmFrame& frame, bool iconShown);

// Places the message's pieces in a window of the given width.
AlarmTextLayout LayoutAlarmText(std::string_view message, const AlarmTextMeasure& measure, long windowWidth,
                                long leftMargin, bool runner);

struct AlarmGeometry {
    long width = 0;
    long height = 0;
    long closeLeft = 0;
    long buttonTop = 0;
    long muteLeft = 0;
    long leftMargin = 0;
};

// Sizes the window to its message. `fontSize` is the size the window really
// uses; `muteRoom` leaves room for the Mute button beside Close.
AlarmGeometry SizeAlarmWindow(std::string_view message, const AlarmTextMeasure& measure, const AlarmFrame& frame,
                              bool iconShown, int fontSize, bool muteRoom, bool runner);

// The platform's sound, behind a seam so tests can record what plays.
class AlarmSound {
public:
    virtual ~AlarmSound() = default;
    // Asynchronous, no default sound, never cutting off a sound that plays.
    // False when the play did not start.
    virtual bool Play(const std::string& path) = 0;
    virtual void Stop() = 0;
    virtual void Beep() = 0;
};

// What the session asks of the window.
class AlarmView {
public:
    virtual ~AlarmView() = default;
    // Fonts, size, caption, buttons and place, from the session's state.
    virtual void Arrange() = 0;
    virtual void ShowMute() = 0;
    virtual void EnableMute() = 0;
    virtual void MakeTopmost() = 0;
    virtual void DrawIcon() = 0;
    virtual void FlashCaption() = 0;
    virtual void StopTimers() = 0;
    // Asks the window to close; the window then calls QueryUnload.
    virtual void Close() = 0;
};

// One opening of the alarm window, for the event in core.gAlarmIndex when it
// loads. The session keeps that event by its identity: a later alarm, an Add,
// a Remove or a reload while the window is open never makes it show, sound or
// log another event's alarm.
class AlarmSession {
public:
    AlarmSession(Core& core, AlarmSound& sound, AlarmView& view) : core_(core), sound_(sound), view_(view) {}

    // The event shown; a further alarm of the same event only brings the window forward.
    EventId event() const { return event_.id; }
    // An alarm that comes while this one is open is not shown; the log says so.
    void LogNotShown(int index) const;

    // The window's Load: takes the event of gAlarmIndex. False when no window stays open (a sound-only alarm,
    // nothing to show or play, the runner ending).
    bool Load();
    void Timer1();  // flashing and the repeated sound
    void Timer2();  // closing by time
    void CloseClicked();
    void MuteClicked();
    // Every close passes here.
    void QueryUnload();

    const std::string& message() const { return message_; }
    const AlarmLookParts& look() const { return look_; }
    bool iconShown() const { return iconShown_; }
    std::string IconPath() const;
    bool muted() const { return muted_; }
    long closeSeconds() const { return closeSeconds_; }
    long tickCount() const { return tickCount_; }
    // The alarm's field now, of the session's own event ("" once it has left the table).
    const FieldText& Field(int field) const;
    bool WaveOn() const;
    int Style() const;

private:
    void PlayAlarmSound(bool first);
    std::string TimeNow() const;
    // Where the session's event sits now; kNoEvent when gone.
    int Index() const;

    Core& core_;
    AlarmSound& sound_;
    AlarmView& view_;
    std::string message_;
    AlarmLookParts look_;
    bool iconShown_ = false;
    long closeSeconds_ = 0;
    long tickCount_ = 0;
    bool muted_ = false;
    bool unloaded_ = false;
    mutable EventRef event_;
};

}  // namespace tavrix
