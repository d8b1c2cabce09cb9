#pragma once
// frmBackup and frmEx without their windows: what each control stores in
// WorkEvent, the preview's scan of the source folder with its counts and
// size texts, and the list of exclude masks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/core_state.h"
#include "editors/work_event.h"
#include "zip/zip_files.h"

namespace tavrix {

inline constexpr std::string_view kBackupReplaceModes[] = {"Never", "If newer", "Always"};
inline constexpr std::string_view kBackupCompressions[] = {"Off", "Min", "Max"};
inline constexpr int kPreviewRows = 6;

// ---- Texts of the preview ------------------------------------------------------

// The Size column: nothing for 0 bytes, "1000 bytes", "1.00KB", "2.50MB", "1.20GB".
std::string FileSizeText(std::uint64_t bytes);
// A total in whole kilobytes with its unit, as whole units or with up to two
// decimals.
std::string TotalSizeText(std::uint64_t kilobytes, bool wholeUnits);
// "<total>GB total, <free>GB free", nothing known showing 0.0 for both.
std::string FreeSpaceText(std::optional<std::pair<std::uint64_t, std::uint64_t>> totalAndFreeBytes);
// The Modified column: the date and, unless it is midnight, the time.
std::string ModifiedText(const DateTimeFormat& format, std::uint32_t dosTime);
// From the last "." to the end ("" without a dot); a dot in a folder name counts.
std::string GetFileExtension(std::string_view path);
// The stock icon of a file without an icon of its own: 6 for a library or
// driver, 2 for a program, 0 for anything else.
int StockIconSlotFor(std::string_view name);
// The scroll bar's maximum for this many entries (its minimum is 1).
int PreviewScrollMaximum(std::size_t entries);

// ---- The scan ------------------------------------------------------------------

// One entry of the preview; names and paths are UTF-8 as the archiver has them.
struct BackupListEntry {
    std::string name;
    bool isFolder = false;
    std::uint64_t size = 0;
    std::uint32_t dosTime = 0;
};

// What a listing reads from the event, taken as values when it starts.
struct ScanRequest {
    std::string source;       // fldProgramDir
    bool recurse = false;     // fldWaveOn "T", either case
    std::string excludeList;  // fldExcludeList
};
ScanRequest ScanRequestOf(const EventRecord& work);

struct BackupListing {
    std::vector<BackupListEntry> entries;  // the first level only
    std::vector<std::string> folders;      // every sub-folder, breadth-first, with a trailing "\"
    std::string sourcePath;                // with a trailing "\"
    long fileCount = 0;
    long folderCount = 0;
    bool recursing = false;
    bool aborted = false;
};

// What a running scan asks of its dialog between steps.
class ScanProgress {
public:
    virtual ~ScanProgress() = default;
    // Lets pending window messages run; false when the scan is to stop.
    virtual bool Continue() = 0;
    virtual void Progress(const std::string& text) = 0;
};

// The listing: the files of the source folder that no mask excludes (and its
// sub-folders when recursing) for the preview; the counts cover the whole
// tree. Links and junctions to folders are not followed, so a loop ends.
BackupListing ListSource(zip::ZipFiles& files, const ScanRequest& request, ScanProgress& progress);
// "<files> files in <folders> directories" while a listing runs.
std::string ListingProgressText(const BackupListing& listing);
// "<files> files [in <folders> directories ]selected" or "... (listing aborted)".
std::string ListingResultText(const BackupListing& listing);

struct SizeCount {
    std::string text;  // Label6 at the end
    bool aborted = false;
};
// Adds up the lengths (whole kilobytes each) of the listed files and, when
// recursing, of every file of the sub-folders that no mask excludes;
// progress texts are "found: " and the total so far.
SizeCount CountSizes(zip::ZipFiles& files, const BackupListing& listing, const ScanRequest& request,
                     ScanProgress& progress);

// ---- frmBackup -------------------------------------------------------------------

struct BackupEditorView {
    CommonFrameView frame;
    std::string source;
    std::string destination;
    bool recurse = false;
    std::optional<int> replace;      // Combo2
    std::optional<int> compression;  // optComp
    bool showSize = false;
};

class BackupEditorModel {
public:
    explicit BackupEditorModel(Core& core) : core_(core) {}

    // Copies the event into WorkEvent and stores the selections as clicks
    // do. True when the error line is to show gErrorMessage.
    bool Load(int eventIndex);
    const BackupEditorView& view() const { return view_; }
    ScanRequest Request() const { return ScanRequestOf(core_.WorkEvent); }

    void NameChanged(std::string_view text);
    // True when a listing is to run.
    bool RecurseClicked(bool checked);
    // True when the sizes are to be counted.
    bool ShowSizeClicked(bool checked);
    bool showSize() const { return view_.showSize; }
    void ReplaceChosen(int index);
    void CompressionChosen(int index);
    void LogLevelChosen(int index);
    void AskClicked(bool checked);
    void AskChoiceChosen(int index);
    void AskTimeChosen(int index);

    // The source box defers its listing while keys are typed into it.
    void SourceKeyPressed() { sourceEditPending_ = true; }
    void DestinationKeyPressed() { sourceEditPending_ = false; }
    // True when a listing is to run.
    bool SourceChanged(std::string_view text);
    bool SourceLeft(std::string_view text);
    void DestinationLeft() { sourceEditPending_ = false; }
    // The box takes a picked folder whatever was typed before.
    void FolderPicked() { sourceEditPending_ = false; }
    // True when the free space is to be shown.
    bool DestinationChanged(std::string_view text);
    // A picked folder, with its trailing "\", as the box's new text.
    static std::string PickedFolder(std::string_view picked);

    // frmEx is about to open / has closed: true when the masks changed
    // (ignoring case) and the listing is to run again.
    void BeforeExcludeDialog() { excludeBefore_ = core_.WorkEvent[fldExcludeList]; }
    bool AfterExcludeDialog() const;

    // Slots 0 to 50 back into the event at the selected row, ShowFileSize from
    // the box.
    std::optional<int> Ok();

private:
    bool ListableSource() const;

    Core& core_;
    EditedEvent edited_;
    BackupEditorView view_;
    bool loading_ = false;
    bool sourceEditPending_ = false;
    std::string excludeBefore_;
};

// ---- frmEx ---------------------------------------------------------------------

enum class MaskAdd { Added, NotAFileSpec, AlreadyListed, HoldsSeparator };

class ExcludeListModel {
public:
    // The masks of the stored list, in order.
    explicit ExcludeListModel(std::string_view stored);
    const std::vector<std::string>& masks() const { return masks_; }
    // The entry box's text appended unless it is no file spec ("*?.?*"),
    // holds the "|" that ends each mask in the field, or is listed already
    // (exact case).
    MaskAdd Add(const std::string& text);
    // Nothing for an index outside the list.
    void Delete(int index);
    // What the field stores at unload.
    std::string Stored() const;

private:
    std::vector<std::string> masks_;
};

// The message of a refused Add.
std::string MaskAddMessage(MaskAdd result, const std::string& text);

}  // namespace tavrix
