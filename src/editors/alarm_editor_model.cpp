/*
 * AlarmEditorModel edits one alarm event between Load and Ok. Plain fields are written straight
 * into the working record through work(). The alarm's look (font, size, colour, icon) stays in
 * view_.look and reaches the record as one fldAlarmLook field only in Ok. Each picker builds a
 * FilePickRequest, and its result updates both the record or look and the folder remembered in
 * core_.settings for the next pick.
 */
#include "editors/alarm_editor_model.h"

#include "core/path_routines.h"

namespace tavrix {

// A code not in the table gives position 0, the first style.
int AlarmStylePosition(std::string_view code) {
    for (std::size_t i = 0; i < kAlarmStyleCodes.size(); ++i)
        if (kAlarmStyleCodes[i] == code) return int(i);
    return 0;
}

// nullopt when the stored size is not one of the listed sizes, so no size is selected.
std::optional<int> AlarmSizeIndex(int size) {
    for (std::size_t i = 0; i < kAlarmFontSizes.size(); ++i)
        if (IndexValue(kAlarmFontSizes[i]) == size) return int(i);
    return std::nullopt;
}

bool AlarmEditorModel::Load(int eventIndex) {
    view_ = AlarmEditorView{};
    if (!edited_.Load(core_, EditorDialog::Alarm, eventIndex)) return false;
    EventRecord& w = work();
    view_.look = ReadAlarmLook(w[fldAlarmLook]);
    view_.message = w[fldMessage];
    view_.size = AlarmSizeIndex(view_.look.fontSize);
    view_.waveFile = w[fldWaveFile];
    view_.waveOn = w[fldWaveOn] == "T";
    view_.style = AlarmStylePosition(w[fldStyle]);
    // This writes back the code at the found position, so an unknown stored style becomes the
    // first code in the record.
    StyleChosen(view_.style);
    view_.frame = LoadCommonFrame(core_, EditorDialog::Alarm);
    return view_.frame.loadError;
}

std::string AlarmEditorModel::PreviewFont() const {
    return view_.look.fontName.empty() ? std::string(kAlarmDefaultFont) : view_.look.fontName;
}

int AlarmEditorModel::PreviewSize() const {
    return view_.look.fontSize > 0 ? view_.look.fontSize : kAlarmDefaultFontSize;
}

void AlarmEditorModel::NameChanged(std::string_view text) { work()[fldDescription] = std::string(text); }
void AlarmEditorModel::MessageChanged(std::string_view text) { work()[fldMessage] = std::string(text); }

void AlarmEditorModel::WaveOnClicked(bool checked) {
    view_.waveOn = checked;
    // Stored as "T" or "F"; Load treats only "T" as on.
    work()[fldWaveOn] = checked ? 'T' : 'F';
}

void AlarmEditorModel::StyleChosen(int position) {
    if (position < 0 || position >= int(kAlarmStyleCodes.size())) return;
    view_.style = position;
    work()[fldStyle] = std::string(kAlarmStyleCodes[std::size_t(position)]);
}

void AlarmEditorModel::FontChosen(std::string_view name) { view_.look.fontName = std::string(name); }

// An out-of-range index changes nothing. Picking the size already held updates the selection but
// returns false, so true means the look actually changed.
bool AlarmEditorModel::SizeChosen(int index) {
    if (index < 0 || index >= int(kAlarmFontSizes.size())) return false;
    view_.size = index;
    const int size = IndexValue(kAlarmFontSizes[std::size_t(index)]);
    if (size == view_.look.fontSize) return false;
    view_.look.fontSize = size;
    return true;
}

bool AlarmEditorModel::ColourChosen(long colour) {
    // True only for a different colour, like SizeChosen.
    if (colour == view_.look.colour) return false;
    view_.look.colour = colour;
    return true;
}

void AlarmEditorModel::LogLevelChosen(int index) { StoreLogLevel(work(), index); }

std::optional<std::string> AlarmEditorModel::TestPath() const {
    // The path is built from the record's folder and file. No file-system service, or no such
    // file, gives none, which also disables testing in TestEnabled.
    const std::string path = JoinPath(work()[fldWaveDir], work()[fldWaveFile]);
    if (!core_.svc.fs || !FileExists(*core_.svc.fs, path)) return std::nullopt;
    return path;
}

bool AlarmEditorModel::TestEnabled() const { return view_.waveOn && TestPath().has_value(); }

std::string AlarmEditorModel::PickFolder(const std::string& folder, const std::string& remembered) const {
    // An empty folder, a lone "\", or a folder that is not an existing directory falls back to the
    // remembered one.
    if (folder.empty() || folder == "\\" || !core_.svc.fs || !DirExists(*core_.svc.fs, folder)) return remembered;
    return folder;
}

FilePickRequest AlarmEditorModel::WavePick() const {
    FilePickRequest r;
    r.filter = FilterPairs({{"Wave files (*.wav)", "*.wav"}});
    r.fileName = work()[fldWaveFile];
    r.defaultExtension = "*.wav";
    r.initialFolder = PickFolder(work()[fldWaveDir], core_.settings.WFPath);
    r.title = "Set Wave File for : " + work()[fldDescription];
    return r;
}

void AlarmEditorModel::WavePicked(const OpenFileResult& result) {
    std::string title = result.fileTitle;
    // The chosen folder is also remembered as WFPath for the next wave pick.
    work()[fldWaveDir] = PathPart(result.path);
    core_.settings.WFPath = work()[fldWaveDir];
    work()[fldWaveFile] = TrimAtNull(title);
    view_.waveFile = work()[fldWaveFile];
}

void AlarmEditorModel::WaveCleared() {
    work()[fldWaveFile].clear();
    work()[fldWaveDir].clear();
    // Both record fields are cleared, so TestPath and WavePick start from no folder.
    view_.waveFile.clear();
}

FilePickRequest AlarmEditorModel::IconPick() const {
    FilePickRequest r;
    r.filter = FilterPairs({{"Icon files (*.ico;*.dll;*.exe)", "*.ico;*.dll;*.exe"}});
    r.fileName = view_.look.iconFile;
    r.defaultExtension = "*.ico";
    r.initialFolder = PickFolder(view_.look.iconFolder, core_.settings.DPPath);
    r.title = "Find Alarm Icon";
    return r;
}

void AlarmEditorModel::IconPicked(const OpenFileResult& result) {
    std::string title = result.fileTitle;
    // Icon changes stay in view_.look and reach the record only through Ok; DPPath remembers the
    // folder.
    view_.look.iconFolder = PathPart(result.path);
    core_.settings.DPPath = view_.look.iconFolder;
    view_.look.iconFile = TrimAtNull(title);
}

void AlarmEditorModel::IconCleared() {
    view_.look.iconFolder.clear();
    view_.look.iconFile.clear();
}

std::optional<std::string> AlarmEditorModel::IconPath() const {
    const std::string path = AlarmIconPath(view_.look);
    // An empty iconFile gives none even when the joined path names an existing file.
    if (view_.look.iconFile.empty() || !core_.svc.fs || !FileExists(*core_.svc.fs, path)) return std::nullopt;
    return path;
}

std::optional<int> AlarmEditorModel::Ok() {
    // The look is written into the record before WriteBack, so the written record carries it;
    // WriteBack's result is returned as is.
    work()[fldAlarmLook] = WriteAlarmLook(view_.look);
    return edited_.WriteBack(core_, EditorDialog::Alarm);
}

}  // namespace tavrix
