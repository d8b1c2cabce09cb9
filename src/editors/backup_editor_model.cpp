/*
 * Builds the texts and scan results behind the backup editor and its exclude-list editor.
 * Formatting helpers turn byte counts, kilobyte totals, disk space, DOS timestamps and extensions
 * into display text. Scanning takes two passes: ListSource lists the source's top level as entries
 * and walks deeper folders breadth-first only to count them, then CountSizes adds file sizes from
 * those entries and re-lists every folder; both report through ScanProgress and stop when Continue
 * returns false. BackupEditorModel maps the controls onto WorkEvent fields: fldProgramDir for the
 * source, fldWorkDir for the destination, fldWaveOn for the recurse flag and the first two digits
 * of fldOptions. ExcludeListModel edits the mask list stored in fldExcludeList.
 */
#include "editors/backup_editor_model.h"

#include <algorithm>
#include <cstdio>

#include "core/event_table.h"
#include "core/path_routines.h"
#include "zip/zip_library.h"

namespace tavrix {
namespace {

// ASCII-only folding, so comparisons do not depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Always two decimals, so 1.5 gives "1.50".
std::string Fixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Up to two decimals, without trailing zeros or a lone point.
std::string UpToTwoDecimals(double value) {
    // "%.2f" always holds a point, so trimming stops there at the latest: 2.50 gives "2.5", 3.00
    // gives "3." and then "3".
    std::string text = Fixed(value);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string WholeNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

// Names sorted as the archiver takes them, so the preview reads the same on
// every file system.
void SortByName(std::vector<zip::ZipDirEntry>& entries) {
    // Stable, so names equal apart from case keep the order ListFolder returned.
    std::stable_sort(entries.begin(), entries.end(), [](const zip::ZipDirEntry& a, const zip::ZipDirEntry& b) {
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                            [](char x, char y) { return Lower(x) < Lower(y); });
    });
}

}  // namespace

// ---- Texts ------------------------------------------------------------------------

std::string FileSizeText(std::uint64_t bytes) {
    // Zero gives empty text; units are decimal, so 1000 gives "1000 bytes", 1500 gives "1.50KB"
    // and 2500000 gives "2.50MB".
    if (bytes == 0) return "";
    if (bytes <= 1000) return std::to_string(bytes) + " bytes";
    if (bytes <= 1000000) return Fixed(double(bytes) / 1000.0) + "KB";
    if (bytes <= 1000000000) return Fixed(double(bytes) / 1000000.0) + "MB";
    return Fixed(double(bytes) / 1000000000.0) + "GB";
}

std::string TotalSizeText(std::uint64_t kilobytes, bool wholeUnits) {
    double value = double(kilobytes);
    const char* unit = "KB";
    // The input is already in kilobytes; 1234 becomes 1.234 MB, shown as "1MB" in whole units or
    // "1.23MB" otherwise.
    if (kilobytes > 1000000) {
        value /= 1000000.0;
        unit = "GB";
    } else if (kilobytes > 1000) {
        value /= 1000.0;
        unit = "MB";
    }
    return (wholeUnits ? WholeNumber(value) : UpToTwoDecimals(value)) + unit;
}

std::string FreeSpaceText(std::optional<std::pair<std::uint64_t, std::uint64_t>> totalAndFreeBytes) {
    // Binary gigabytes here, unlike the decimal units above; no value gives "0.0GB total, 0.0GB
    // free".
    constexpr double kGigabyte = 1024.0 * 1024.0 * 1024.0;
    const auto [total, free] = totalAndFreeBytes.value_or(std::pair<std::uint64_t, std::uint64_t>{0, 0});
    char text[96];
    std::snprintf(text, sizeof text, "%.1fGB total, %.1fGB free", double(total) / kGigabyte, double(free) / kGigabyte);
    return text;
}

std::string ModifiedText(const DateTimeFormat& format, std::uint32_t dosTime) {
    // The high half is the date (years since 1980 in seven bits, month in four, day in five); the
    // low half is the time (hour in five, minute in six, seconds halved in five, so 17 gives 34
    // seconds).
    const std::uint32_t date = dosTime >> 16;
    const std::uint32_t time = dosTime & 0xFFFFu;
    LocalDateTime t;
    t.year = int(1980 + (date >> 9));
    t.month = int((date >> 5) & 15u);
    t.day = int(date & 31u);
    t.hour = int(time >> 11);
    t.minute = int((time >> 5) & 63u);
    t.second = int((time & 31u) * 2);
    // An impossible month or day gives empty text rather than a bad date.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) return "";
    t.dayOfWeek = WeekdayOf(t.year, t.month, t.day);
    std::string text = format.ShortDate(t);
    // A time of exactly midnight shows the date alone.
    if (t.hour || t.minute || t.second) text.append(" ").append(format.TimeText(t));
    return text;
}

std::string GetFileExtension(std::string_view path) {
    const auto dot = path.rfind('.');
    // From the last dot, dot included: "a.b.txt" gives ".txt"; no dot gives empty text.
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

int StockIconSlotFor(std::string_view name) {
    // The extension is compared without regard to case; anything not named here gets slot 0.
    const std::string extension = Upper(GetFileExtension(name));
    if (extension == ".DLL" || extension == ".DRV" || extension == ".CPL" || extension == ".VXD") return 6;
    if (extension == ".EXE") return 2;
    return 0;
}

int PreviewScrollMaximum(std::size_t entries) {
    // Entries beyond the first screenful plus one: with kPreviewRows + 4 entries the maximum is 5;
    // never below 1, even for an empty list.
    const long maximum = long(entries) - (kPreviewRows - 1);
    return maximum < 1 ? 1 : int(maximum);
}

// ---- The scan ------------------------------------------------------------------

ScanRequest ScanRequestOf(const EventRecord& work) {
    ScanRequest r;
    r.source = work[fldProgramDir];
    // fldWaveOn holds the recurse flag, "T" in either case meaning on.
    r.recurse = SameIgnoringCase(work[fldWaveOn], "T");
    r.excludeList = work[fldExcludeList];
    return r;
}

std::string ListingProgressText(const BackupListing& listing) {
    return std::to_string(listing.fileCount) + " files in " + std::to_string(listing.folderCount) + " directories";
}

std::string ListingResultText(const BackupListing& listing) {
    std::string text = std::to_string(listing.fileCount) + " files ";
    // The folder count is only shown when folders were walked.
    if (listing.recursing) text += "in " + std::to_string(listing.folderCount) + " directories ";
    return text + (listing.aborted ? "(listing aborted)" : "selected");
}

BackupListing ListSource(zip::ZipFiles& files, const ScanRequest& request, ScanProgress& progress) {
    BackupListing listing;
    listing.recursing = request.recurse;
    // JoinPath with an empty part gives the source a trailing separator, so names can be appended
    // directly.
    listing.sourcePath = files.FromAnsi(JoinPath(request.source, ""));
    const std::vector<std::string> masks = zip::SplitMaskList(files.FromAnsi(request.excludeList));

    std::vector<zip::ZipDirEntry> found;
    // A source that cannot be listed yields an empty listing that is not marked aborted.
    if (!files.ListFolder(listing.sourcePath, found)) return listing;
    SortByName(found);
    for (const zip::ZipDirEntry& e : found) {
        // At the top level folders become entries only when recursing; files matching an exclude
        // mask are left out entirely.
        if (e.isFolder) {
            if (request.recurse) {
                listing.entries.push_back({e.name, true, 0, e.dosTime});
                listing.folders.push_back(listing.sourcePath + e.name + "\\");
                ++listing.folderCount;
                progress.Progress(ListingProgressText(listing));
            }
        } else if (!zip::MatchesAnyMask(e.name, masks)) {
            listing.entries.push_back({e.name, false, e.size, e.dosTime});
            ++listing.fileCount;
        }
        if (!progress.Continue()) {
            listing.aborted = true;
            return listing;
        }
    }
    if (!request.recurse) return listing;

    // Level by level; the list grows while it is walked.
    for (std::size_t next = 0; next < listing.folders.size();) {
        progress.Progress(ListingProgressText(listing));
        for (const std::size_t end = listing.folders.size(); next < end; ++next) {
            // A copy, because push_back below may reallocate the vector and invalidate a reference
            // into it.
            const std::string folder = listing.folders[next];
            found.clear();
            // A folder that cannot be listed is skipped; below the top level only counts are kept,
            // no entries.
            if (files.ListFolder(folder, found)) {
                SortByName(found);
                for (const zip::ZipDirEntry& e : found) {
                    if (e.isFolder) {
                        listing.folders.push_back(folder + e.name + "\\");
                        ++listing.folderCount;
                        progress.Progress(ListingProgressText(listing));
                    } else if (!zip::MatchesAnyMask(e.name, masks)) {
                        ++listing.fileCount;
                    }
                }
            }
            if (!progress.Continue()) {
                listing.aborted = true;
                return listing;
            }
        }
    }
    return listing;
}

SizeCount CountSizes(zip::ZipFiles& files, const BackupListing& listing, const ScanRequest& request,
                     ScanProgress& progress) {
    // Sizes add whole kilobytes per file, rounded down, so each file under 1024 bytes adds
    // nothing.
    const std::vector<std::string> masks = zip::SplitMaskList(files.FromAnsi(request.excludeList));
    std::uint64_t total = 0;
    std::optional<std::string> shown;
    auto stop = [&] {
        SizeCount c;
        c.aborted = true;
        // The abort text shows the last total reported, or "aborted" when none was reported yet.
        c.text = "abort at: " + shown.value_or("aborted");
        return c;
    };
    for (const BackupListEntry& e : listing.entries) {
        if (e.isFolder) continue;
        total += e.size / 1024;
        if (!progress.Continue()) return stop();
        // Top-level totals are shown in whole units; totals from the folder pass below show up to
        // two decimals.
        shown = TotalSizeText(total, true);
        progress.Progress("found: " + *shown);
    }
    if (request.recurse) {
        std::vector<zip::ZipDirEntry> found;
        for (const std::string& folder : listing.folders) {
            found.clear();
            if (files.ListFolder(folder, found))
                for (const zip::ZipDirEntry& e : found)
                    if (!e.isFolder && !zip::MatchesAnyMask(e.name, masks)) total += e.size / 1024;
            if (!progress.Continue()) return stop();
            shown = TotalSizeText(total, false);
            progress.Progress("found: " + *shown);
        }
    }
    SizeCount c;
    // With nothing counted, for instance no entries and no folders, the text is built here and
    // reads "Total: 0KB".
    c.text = "Total: " + shown.value_or(TotalSizeText(total, true));
    return c;
}

// ---- frmBackup -------------------------------------------------------------------

bool BackupEditorModel::Load(int eventIndex) {
    // The view and pending flag are reset first; if the event cannot be loaded, Load returns false
    // and the view stays empty.
    view_ = BackupEditorView{};
    sourceEditPending_ = false;
    if (!edited_.Load(core_, EditorDialog::Backup, eventIndex)) return false;
    // RecurseClicked and ShowSizeClicked ignore calls while loading_ is set, so the controls being
    // filled do not write back.
    loading_ = true;
    EventRecord& w = core_.WorkEvent;
    bool error = false;
    view_.recurse = SameIgnoringCase(w[fldWaveOn], "T");
    // A digit beyond the list reports the error and leaves the selection at 0; a valid one is also
    // written back to the same digit.
    const int replace = OptionDigit(w[fldOptions], 0);
    if (replace < int(std::size(kBackupReplaceModes))) {
        view_.replace = replace;
        ReplaceChosen(replace);
    } else {
        error |= ReportLoadError(core_, EditorDialog::Backup,
                                 MakeError(kErrInvalidPropertyValue, "Invalid property value"));
    }
    const int compression = OptionDigit(w[fldOptions], 1);
    if (compression < int(std::size(kBackupCompressions))) {
        view_.compression = compression;
        CompressionChosen(compression);
    } else {
        error |= ReportLoadError(core_, EditorDialog::Backup,
                                 MakeError(340, "Control array element '" + std::to_string(compression) +
                                                    "' doesn't exist"));
    }
    // The show-size choice comes from the settings, not the event; Ok stores it back there.
    view_.showSize = core_.settings.ShowFileSize != 0;
    view_.frame = LoadCommonFrame(core_, EditorDialog::Backup);
    error |= view_.frame.loadError;
    view_.destination = w[fldWorkDir];
    view_.source = w[fldProgramDir];
    loading_ = false;
    return error;
}

void BackupEditorModel::NameChanged(std::string_view text) { core_.WorkEvent[fldDescription] = std::string(text); }

bool BackupEditorModel::ListableSource() const {
    const std::string& source = core_.WorkEvent[fldProgramDir];
    // Listable only when the path is non-empty, a file-system service exists and the folder
    // exists.
    return !source.empty() && core_.svc.fs && DirExists(*core_.svc.fs, source);
}

bool BackupEditorModel::RecurseClicked(bool checked) {
    view_.recurse = checked;
    if (loading_) return false;
    // Stored as 'T' or 'F'; the result says whether the source can be listed.
    core_.WorkEvent[fldWaveOn] = checked ? 'T' : 'F';
    return ListableSource();
}

bool BackupEditorModel::ShowSizeClicked(bool checked) {
    if (loading_) return false;
    // True only for a check outside loading.
    view_.showSize = checked;
    return checked;
}

void BackupEditorModel::ReplaceChosen(int index) {
    if (index < 0 || index >= int(std::size(kBackupReplaceModes))) return;
    view_.replace = index;
    SetOptionDigit(core_.WorkEvent[fldOptions], 0, index);
}

void BackupEditorModel::CompressionChosen(int index) {
    if (index < 0 || index >= int(std::size(kBackupCompressions))) return;
    view_.compression = index;
    SetOptionDigit(core_.WorkEvent[fldOptions], 1, index);
}

void BackupEditorModel::LogLevelChosen(int index) { StoreLogLevel(core_.WorkEvent, index); }
void BackupEditorModel::AskClicked(bool checked) { StoreAskChecked(core_.WorkEvent, checked); }
void BackupEditorModel::AskChoiceChosen(int index) { StoreAskChoice(core_.WorkEvent, index); }
void BackupEditorModel::AskTimeChosen(int index) { StoreAskTime(core_.WorkEvent, index); }

bool BackupEditorModel::SourceChanged(std::string_view text) {
    view_.source = std::string(text);
    // While an edit is pending, typing updates only the view; SourceLeft stores the text when the
    // box is left.
    if (sourceEditPending_) return false;
    core_.WorkEvent[fldProgramDir] = std::string(text);
    return ListableSource();
}

bool BackupEditorModel::SourceLeft(std::string_view text) {
    // The flag is cleared whether or not an edit was pending, so a second leave stores nothing.
    const bool pending = sourceEditPending_;
    sourceEditPending_ = false;
    if (!pending) return false;
    core_.WorkEvent[fldProgramDir] = std::string(text);
    return ListableSource();
}

bool BackupEditorModel::DestinationChanged(std::string_view text) {
    view_.destination = std::string(text);
    // The destination is stored even when the folder does not exist; the result reports whether it
    // does.
    core_.WorkEvent[fldWorkDir] = std::string(text);
    return !text.empty() && core_.svc.fs && DirExists(*core_.svc.fs, text);
}

std::string BackupEditorModel::PickedFolder(std::string_view picked) {
    // An empty pick stays empty, anything else gets a trailing separator.
    return picked.empty() ? std::string() : JoinPath(picked, "");
}

bool BackupEditorModel::AfterExcludeDialog() const {
    // True when the exclude dialog changed the list other than in letter case.
    return !SameIgnoringCase(excludeBefore_, core_.WorkEvent[fldExcludeList]);
}

std::optional<int> BackupEditorModel::Ok() {
    const std::optional<int> written = edited_.WriteBack(core_, EditorDialog::Backup);
    // The setting is stored even when the write-back gave nothing.
    core_.settings.ShowFileSize = view_.showSize ? 1 : 0;
    return written;
}

// ---- frmEx ---------------------------------------------------------------------

ExcludeListModel::ExcludeListModel(std::string_view stored) : masks_(zip::SplitMaskList(stored)) {}

MaskAdd ExcludeListModel::Add(const std::string& text) {
    // Checked in order: the mask test, then separators, then an exact, case-sensitive duplicate
    // check.
    if (!zip::MatchesMask(text, "*?.?*")) return MaskAdd::NotAFileSpec;
    if (HoldsPartSeparator(text)) return MaskAdd::HoldsSeparator;
    if (std::find(masks_.begin(), masks_.end(), text) != masks_.end()) return MaskAdd::AlreadyListed;
    masks_.push_back(text);
    return MaskAdd::Added;
}

void ExcludeListModel::Delete(int index) {
    // An index outside the list is ignored.
    if (index < 0 || index >= int(masks_.size())) return;
    masks_.erase(masks_.begin() + index);
}

std::string ExcludeListModel::Stored() const { return zip::JoinMaskList(masks_); }

std::string MaskAddMessage(MaskAdd result, const std::string& text) {
    switch (result) {
        case MaskAdd::NotAFileSpec:
            // The \r characters break the message into three lines.
            return "Please enter a file spec to exclude.  This\rmay be any valid file name or wildcard expression\r"
                   "(*.exe, ms*.dll, etc.)";
        case MaskAdd::AlreadyListed: return text + " is already in the list.";
        case MaskAdd::HoldsSeparator: return std::string(kPartSeparatorRefusal);
        // A successful add has no message and gives empty text.
        case MaskAdd::Added: break;
    }
    return "";
}

}  // namespace tavrix
