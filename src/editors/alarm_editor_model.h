#pragma once
// frmAlarm without its window: the look parsed from the event, what each
// control stores in WorkEvent, the wave and icon pickers, and OK.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "editors/work_event.h"
#include "engine/alarm_model.h"

namespace tavrix {

inline constexpr std::array<std::string_view, 8> kAlarmStyleCaptions = {
    "Simple", "Flashing", "Loop Wave", "Flash/Loop", "Always On Top", "Top/Flashing", "Top/Loop Wave", "Top/Flash/Loop"};
inline constexpr std::array<std::string_view, 8> kAlarmStyleCodes = {"1", "2", "3", "7", "0", "4", "5", "6"};
inline constexpr std::array<std::string_view, 9> kAlarmFontSizes = {"8", "10", "12", "14", "16", "18", "20", "22", "24"};

// The style list's position for a stored fldStyle; a code outside the eight
// shows "Simple".
int AlarmStylePosition(std::string_view code);
// The size list's entry for a size, none for a size the list does not hold.
std::optional<int> AlarmSizeIndex(int size);

struct AlarmEditorView {
    CommonFrameView frame;
    std::string message;
    AlarmLookParts look;
    int style = 0;
    std::optional<int> size;
    bool waveOn = false;
    std::string waveFile;  // Label7
};

class AlarmEditorModel {
public:
    explicit AlarmEditorModel(Core& core) : core_(core) {}

    // Load steps 2 to 9; the selections are stored as clicks store them.
    // True when the error line is to show gErrorMessage.
    bool Load(int eventIndex);
    const AlarmEditorView& view() const { return view_; }
    const AlarmLookParts& look() const { return view_.look; }

    // The font and size the preview uses: the look's, or the alarm window's
    // defaults for a look without them.
    std::string PreviewFont() const;
    int PreviewSize() const;

    void NameChanged(std::string_view text);
    void MessageChanged(std::string_view text);
    void WaveOnClicked(bool checked);
    void StyleChosen(int position);
    void FontChosen(std::string_view name);
    // True when the size changed.
    bool SizeChosen(int index);
    // True when the colour changed.
    bool ColourChosen(long colour);
    void LogLevelChosen(int index);

    // "Test" is enabled while the wave plays and its file exists.
    bool TestEnabled() const;
    // The file "Test" plays, none when it does not exist.
    std::optional<std::string> TestPath() const;
    FilePickRequest WavePick() const;
    void WavePicked(const OpenFileResult& result);
    void WaveCleared();
    FilePickRequest IconPick() const;
    void IconPicked(const OpenFileResult& result);
    void IconCleared();
    // The icon file when it exists, for the preview.
    std::optional<std::string> IconPath() const;

    // fldAlarmLook rebuilt, slots 0 to 50 written back.
    std::optional<int> Ok();

private:
    EventRecord& work() { return core_.WorkEvent; }
    const EventRecord& work() const { return core_.WorkEvent; }
    std::string PickFolder(const std::string& folder, const std::string& remembered) const;

    Core& core_;
    EditedEvent edited_;
    AlarmEditorView view_;
};

}  // namespace tavrix
