/*
 * Win32 dialogs that edit a backup event and its exclude masks, with the event's data handled by
 * BackupEditorModel and ExcludeListModel. BackupEditorDialog builds its controls in code and lets
 * the model load the event. After the first activation it posts kStartListing, which puts the
 * stored source folder into its box, and that box's EN_CHANGE starts the listing. Listings and
 * size counts run synchronously, with the dialog itself as the ScanProgress whose Continue pumps
 * messages between steps. The flags scanBusy_, abort_, rescan_ and destroyed_ let the handlers
 * those pumps reach stop a scan, queue a fresh one, or notice that the window is gone.
 * ExcludeListDialog writes its masks back into the event when it closes, and the backup dialog
 * lists again only when they changed.
 */
#include "editors/backup_editor_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/path_routines.h"
#include "editors/backup_editor_model.h"
#include "mainwin/main_window_rules.h"
#include "resource.h"
#include "win/code_dialog_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/handles.h"
#include "win/modal_dialog_win32.h"
#include "zip/zip_files.h"

namespace tavrix {
namespace {

// The client size handed to Open in Load.
constexpr int kClientWidth = 476;
constexpr int kClientHeight = 322;
// The height of one preview row; the preview and its scroll bar are 6 * 17 + 4 = 106 pixels high,
// matching kPreviewRows.
constexpr int kRowHeight = 17;
// The Size column ends here and its box starts 58 to the left. Names end 60 to the left, so a row
// draws its name in 20..190, its size in 192..250 and its date from 265.
constexpr int kSizeRight = 250;
constexpr int kDateLeft = 265;
// The compression option buttons, by the level the model counts (0 Off, 1 Min, 2 Max).
constexpr int kCompressionButtons[] = {IDC_BACKUP_COMPRESSION_OFF, IDC_BACKUP_COMPRESSION_MIN,
                                       IDC_BACKUP_COMPRESSION_MAX};
// Colours of the two status lines: blue while their scan runs and red when it was aborted;
// otherwise they are black.
constexpr COLORREF kBusyColour = RGB(0, 0, 192);
constexpr COLORREF kAbortColour = RGB(192, 0, 0);
// shell32.dll icons of the stock slots 0 to 6.
constexpr std::array<int, 7> kStockIconIndexes = {0, 1, 2, 3, 4, 60, 65};
// Slots of stockIcons_ that DrawFolderPicture uses for an idle and a pressed folder button; folder
// rows of the preview use kFolderSlot too.
constexpr int kFolderSlot = 3;
constexpr int kOpenFolderSlot = 4;
// Posted once the dialog has painted, so the first listing runs from the message loop and not
// inside WM_INITDIALOG.
constexpr UINT kStartListing = WM_APP + 1;

// The captions a focused control lights.
constexpr CaptionLight kHighlights[] = {
    {IDC_BACKUP_NAME, {IDC_BACKUP_NAME_CAPTION}},
    {IDC_BACKUP_ASK, {IDC_BACKUP_ASK}},
};

// The first call measures the converted length and the second fills the buffer; empty input or a
// failed measurement gives an empty string.
std::wstring Wide(std::string_view text, UINT codePage) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

// The first icon of a file, small if it has one; null when it has none.
win::UniqueIcon FirstIconOf(const std::wstring& path) {
    // With a count of 1 this asks for both sizes of icon 0, and a result of 0 means the file has
    // none. Both handles are owned, so the one not returned is destroyed.
    HICON large = nullptr, small = nullptr;
    if (::ExtractIconExW(path.c_str(), 0, &large, &small, 1) == 0) return {};
    win::UniqueIcon big(large), little(small);
    return little ? std::move(little) : std::move(big);
}

// Counts a scan or size count as running for as long as it is in scope.
class BusyScope {
public:
    // The flag is cleared on every way out of the scope, early returns included.
    explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag_;
};

// The editor frame supplies hwnd_, core_, eventIndex_ and the modal run, while ScanProgress is
// inherited privately so that ListSource and CountSizes can call back into Continue and Progress.
class BackupEditorDialog : public EditorFrame, private ScanProgress {
public:
    // hooks_ keeps a reference, so the hooks must outlive the dialog; ShowBackupEditor keeps them
    // alive for the whole Run.
    BackupEditorDialog(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks)
        : EditorFrame(core, mainWindow, eventIndex), model_(core), hooks_(hooks) {}

private:
    // Messages answered here return a value, and the others return nullopt to the frame.
    // WM_DESTROY records destroyed_, which Alive reads after every pump, because a scan can
    // outlive its window.
    std::optional<INT_PTR> EditorMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_INITDIALOG: Load(); return FALSE;
            case kStartListing: StartListing(); return TRUE;
            case WM_CTLCOLORSTATIC: return StatusColours(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
            case WM_DRAWITEM: Draw(int(wp), *reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return TRUE;
            case WM_VSCROLL: Scrolled(LOWORD(wp)); return TRUE;
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            case WM_CLOSE: Close(); return TRUE;
            case WM_DESTROY: destroyed_ = true; return FALSE;
            default: return std::nullopt;
        }
    }

    // ---- Load ---------------------------------------------------------------------

    void Load() {
        // Controls exist before FillFromEvent so that Show can fill them; the lambda's result
        // tells the frame whether the error line shows gErrorMessage. The source box stays empty
        // here, because StartListing fills it.
        Open({.title = "Backup Properties",
              .width = kClientWidth,
              .height = kClientHeight,
              .offset = {.upByHeightOver = 15}});
        LoadStockIcons();
        MakeControls();
        FillFromEvent([&] {
            const bool failed = model_.Load(eventIndex_);
            Show(model_.view());
            return failed;
        });
        win::FocusControl(hwnd_, Item(IDC_BACKUP_NAME));
    }

    // Without a readable shell32 path every slot stays empty, and every icon drawing below then
    // skips the icon.
    void LoadStockIcons() {
        if (core_.system.gShell32Path.empty() || ::GetFileAttributesA(core_.system.gShell32Path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return;
        // Only the small icon is requested; a failed extraction leaves small null, which empties
        // the slot.
        for (std::size_t slot = 0; slot < stockIcons_.size(); ++slot) {
            HICON small = nullptr;
            ::ExtractIconExA(core_.system.gShell32Path.c_str(), kStockIconIndexes[slot], nullptr, &small, 1);
            stockIcons_[slot].reset(small);
        }
    }

    // A caption at least as wide as its text; returns where the next control may start.
    int Caption(const char* text, int x, int y, int id) {
        // w = 8 is only the minimum, because fitText widens the caption to its text. A caption at
        // x 6 that measures 40 wide returns 50.
        HWND caption = win::MakeCaption(hwnd_, {.id = id, .text = text, .x = x, .y = y, .w = 8, .besideBox = true,
                                                .fitText = true});
        RECT r{};
        ::GetWindowRect(caption, &r);
        return x + int(r.right - r.left) + 4;
    }
    // A status line beside its box, whose text the listing sets.
    void StatusLine(int x, int y, int w, int id) {
        // SS_ENDELLIPSIS cuts a long count such as "... (listing aborted)" with an ellipsis
        // instead of wrapping it.
        win::MakeCaption(hwnd_, {.id = id, .x = x, .y = y, .w = w, .style = SS_ENDELLIPSIS, .besideBox = true});
    }
    // A check box or option button as wide as its box and text; returns its right edge.
    int FitToBox(HWND box, const char* text, int x) {
        // Width is the text plus the check glyph plus 8, with a fixed height of 20: text 60 and
        // glyph 13 give 81, so x + 81 is returned.
        const int w = win::TextWidthInControl(box, text) + ::GetSystemMetrics(SM_CXMENUCHECK) + 8;
        ::SetWindowPos(box, nullptr, 0, 0, w, 20, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return x + w;
    }
    int CheckBox(const char* text, int x, int y, int id) {
        return FitToBox(win::MakeCheckBox(hwnd_, {.id = id, .text = text, .x = x, .y = y, .w = 8, .style = BS_NOTIFY}),
                        text, x);
    }
    int OptionButton(const char* text, int x, int y, int id, DWORD group = 0) {
        return FitToBox(win::MakeButton(hwnd_, {.id = id, .text = text, .x = x, .y = y, .w = 8, .h = 20,
                                                .style = BS_NOTIFY | BS_AUTORADIOBUTTON | group}),
                        text, x);
    }
    // A folder button: a picture, reached by Tab; Space and Enter open its picker.
    void FolderButton(int x, int y, int id) {
        // The dialog pointer goes in as subclass data, so FolderButtonProc can reach Browse;
        // BS_OWNERDRAW routes painting to DrawFolderPicture.
        HWND button = win::MakeControl(hwnd_, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | BS_NOTIFY | BS_OWNERDRAW, x, y,
                                       22, 22, id);
        ::SetWindowSubclass(button, &BackupEditorDialog::FolderButtonProc, UINT_PTR(id), reinterpret_cast<DWORD_PTR>(this));
    }
    // The list's column heads name the columns: they are clicked, never tabbed to.
    void UntabbedButton(const char* text, int x, int y, int w, int h, int id, DWORD type) {
        // Without WS_TABSTOP, unlike every other button here.
        win::MakeControl(hwnd_, "BUTTON", text, WS_VISIBLE | BS_NOTIFY | type, x, y, w, h, id);
    }
    void List(int x, int y, int w, int id) { win::MakeList(hwnd_, {.id = id, .x = x, .y = y, .w = w}); }
    void TextBox(int x, int y, int w, int id) { win::MakeTextBox(hwnd_, {.id = id, .x = x, .y = y, .w = w}); }
    void Button(const char* text, int x, int y, int w, int h, int id, DWORD type = 0) {
        win::MakeButton(hwnd_, {.id = id, .text = text, .x = x, .y = y, .w = w, .h = h, .style = BS_NOTIFY | type});
    }

    // Coordinates are pixels. Dialog tab order follows creation order, so the calls below also set
    // the order in which Tab visits the controls.
    void MakeControls() {
        // The top line ends where the frame below it does.
        int x = Caption(" Name", 6, 6, IDC_BACKUP_NAME_CAPTION);
        TextBox(x, 6, 192 - x, IDC_BACKUP_NAME);
        // The ask lists start 8 pixels after the check box's fitted right edge, and each later
        // caption follows the list before it.
        x = CheckBox("Ask to run, choose", 198, 6, IDC_BACKUP_ASK) + 8;
        List(x, 6, 48, IDC_BACKUP_ASK_ANSWER);
        x = Caption("in", x + 52, 6, IDC_BACKUP_ASK_IN);
        List(x, 6, 44, IDC_BACKUP_ASK_TIMEOUT);
        Caption("sec", x + 48, 6, IDC_BACKUP_ASK_SEC);

        win::MakeControl(hwnd_, "BUTTON", "", WS_VISIBLE | BS_GROUPBOX, 6, 32, 464, 252, IDC_BACKUP_FRAME);
        // The two folder boxes line up after the wider of their captions.
        const int boxes = std::max(Caption("Source", 14, 46, IDC_BACKUP_SOURCE_CAPTION),
                                   Caption("Backup to", 14, 230, IDC_BACKUP_TARGET_CAPTION));
        // Both folder boxes end at 270, just before their folder buttons at 272.
        TextBox(boxes, 46, 270 - boxes, IDC_BACKUP_SOURCE);
        FolderButton(272, 45, IDC_BACKUP_SOURCE_BROWSE);
        CheckBox("Recurse", 302, 46, IDC_BACKUP_RECURSE);
        Button("Exclude", 376, 45, 84, 22, IDC_BACKUP_EXCLUDE);

        UntabbedButton("Name", 14, 74, 202, 18, IDC_BACKUP_HEAD_NAME, BS_PUSHBUTTON);
        UntabbedButton("Size", 216, 74, 52, 18, IDC_BACKUP_HEAD_SIZE, BS_PUSHBUTTON);
        UntabbedButton("Modified", 268, 74, 176, 18, IDC_BACKUP_HEAD_MODIFIED, BS_PUSHBUTTON);
        UntabbedButton("", 444, 74, 17, 18, IDC_BACKUP_HEAD_SCROLL, BS_PUSHBUTTON);
        // The preview spans y 92 to 198, just above the status lines at 203; kRowHeight times
        // kPreviewRows rows fit inside its border.
        win::MakeControl(hwnd_, "STATIC", "", WS_VISIBLE | SS_OWNERDRAW, 14, 92, 430, 6 * kRowHeight + 4,
                         IDC_BACKUP_LISTING, WS_EX_CLIENTEDGE);
        win::MakeControl(hwnd_, "SCROLLBAR", "", WS_VISIBLE | SBS_VERT, 444, 92, 17, 6 * kRowHeight + 4,
                         IDC_BACKUP_LISTING_SCROLL);

        StatusLine(14, 203, 256, IDC_BACKUP_LISTING_STATUS);
        x = CheckBox("Show Size", 272, 203, IDC_BACKUP_SHOW_SIZE);
        // The size count takes what is left of the line after Show Size, up to x 462.
        StatusLine(x + 2, 203, 462 - x - 2, IDC_BACKUP_SIZE_COUNT);

        TextBox(boxes, 230, 270 - boxes, IDC_BACKUP_TARGET);
        FolderButton(272, 229, IDC_BACKUP_TARGET_BROWSE);
        StatusLine(300, 230, 162, IDC_BACKUP_FREE_SPACE);

        x = Caption("Replace", 14, 258, IDC_BACKUP_REPLACE_CAPTION);
        List(x, 258, 84, IDC_BACKUP_REPLACE);
        x = Caption("Compression", x + 100, 258, IDC_BACKUP_COMPRESSION_CAPTION);
        x = OptionButton("Off", x, 258, IDC_BACKUP_COMPRESSION_OFF, WS_GROUP) + 4;
        x = OptionButton("Min", x, 258, IDC_BACKUP_COMPRESSION_MIN) + 4;
        OptionButton("Max", x, 258, IDC_BACKUP_COMPRESSION_MAX);

        x = Caption("Logging level", 6, 292, IDC_BACKUP_LOG_CAPTION);
        List(x, 292, 80, IDC_BACKUP_LOG);
        Button("OK", 310, 290, 75, 24, IDOK, BS_DEFPUSHBUTTON);
        Button("Cancel", 395, 290, 75, 24, IDC_BACKUP_CANCEL);

        // The order of these texts gives the indexes that Chosen passes to the model.
        win::FillCombo(Item(IDC_BACKUP_ASK_ANSWER), kAskChoices);
        win::FillCombo(Item(IDC_BACKUP_ASK_TIMEOUT), kAskTimeouts);
        win::FillCombo(Item(IDC_BACKUP_REPLACE), kBackupReplaceModes);
        win::FillCombo(Item(IDC_BACKUP_LOG), kLogLevels);
        // Subclassed so that keystrokes and double-clicks in both folder boxes are seen before the
        // edit control handles them.
        for (int id : {IDC_BACKUP_SOURCE, IDC_BACKUP_TARGET})
            ::SetWindowSubclass(Item(id), &BackupEditorDialog::FolderBoxProc, UINT_PTR(id),
                                reinterpret_cast<DWORD_PTR>(this));
        // A range of 1..1 and a top_ of 1 while nothing is listed.
        SetScrollRange(1);
    }

    // The source box is not set here; StartListing sets it. For an empty compression,
    // v.compression == i is false for each i, so no option button is checked.
    void Show(const BackupEditorView& v) {
        win::SetControlText(Item(IDC_BACKUP_NAME), v.frame.name);
        win::SetChecked(Item(IDC_BACKUP_RECURSE), v.recurse);
        win::SetChecked(Item(IDC_BACKUP_ASK), v.frame.ask);
        EnableAskLists(v.frame.ask);
        win::SelectEntry(Item(IDC_BACKUP_REPLACE), v.replace);
        for (int i = 0; i < int(std::size(kCompressionButtons)); ++i)
            win::SetChecked(Item(kCompressionButtons[i]), v.compression == i);
        win::SetChecked(Item(IDC_BACKUP_SHOW_SIZE), v.showSize);
        win::SelectEntry(Item(IDC_BACKUP_ASK_ANSWER), v.frame.askChoice);
        win::SelectEntry(Item(IDC_BACKUP_ASK_TIMEOUT), v.frame.askTime);
        win::SetControlText(Item(IDC_BACKUP_TARGET), v.destination);
        ShowFreeSpaceIfThere(v.destination);
        win::SelectEntry(Item(IDC_BACKUP_LOG), v.frame.logLevel);
    }

    // The "in" and "sec" captions dim together with their lists.
    void EnableAskLists(bool on) {
        for (int id : {IDC_BACKUP_ASK_ANSWER, IDC_BACKUP_ASK_TIMEOUT, IDC_BACKUP_ASK_IN, IDC_BACKUP_ASK_SEC})
            ::EnableWindow(Item(id), on);
    }

    // Once, after the first activation has painted the dialog.
    void FirstActivated() override { ::PostMessageA(hwnd_, kStartListing, 0, 0); }

    // The folder buttons are invalidated so their icons paint once stockIcons_ is loaded. Setting
    // the source text sends EN_CHANGE, which may run a whole listing before SetControlText
    // returns, so the window is checked again before focusing.
    void StartListing() {
        ::InvalidateRect(Item(IDC_BACKUP_SOURCE_BROWSE), nullptr, TRUE);
        ::InvalidateRect(Item(IDC_BACKUP_TARGET_BROWSE), nullptr, TRUE);
        // The box's change starts the listing of the stored source folder.
        win::SetControlText(Item(IDC_BACKUP_SOURCE), core_.WorkEvent[fldProgramDir]);
        if (!Alive()) return;
        win::FocusControl(hwnd_, Item(IDC_BACKUP_NAME));
    }

    // ---- The folder boxes ----------------------------------------------------------------

    // An owner-drawn button would hand Enter on to OK.
    static LRESULT CALLBACK FolderButtonProc(HWND button, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data) {
        // EnterActsAsDoubleClick answers the messages it takes over and runs the lambda; index 0
        // browses for the source and 1 for the destination. The subclass is removed at
        // WM_NCDESTROY, before default handling.
        auto* self = reinterpret_cast<BackupEditorDialog*>(data);
        if (const auto answer =
                win::EnterActsAsDoubleClick(msg, wp, lp, [&] { self->Browse(id == IDC_BACKUP_SOURCE_BROWSE ? 0 : 1); }))
            return *answer;
        if (msg == WM_NCDESTROY) ::RemoveWindowSubclass(button, &BackupEditorDialog::FolderButtonProc, id);
        return ::DefSubclassProc(button, msg, wp, lp);
    }

    static LRESULT CALLBACK FolderBoxProc(HWND box, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data) {
        // Characters that edit the text, Backspace among them, and Delete count as typing, while
        // Enter, Tab and Esc do not. A double-click opens the picker and returns 0, so the edit
        // never selects a word.
        auto* self = reinterpret_cast<BackupEditorDialog*>(data);
        switch (msg) {
            case WM_CHAR:
                if (wp != VK_RETURN && wp != VK_TAB && wp != VK_ESCAPE) self->KeyIn(int(id));
                break;
            case WM_KEYDOWN:
                if (wp == VK_DELETE) self->KeyIn(int(id));
                break;
            case WM_LBUTTONDBLCLK: self->Browse(id == IDC_BACKUP_SOURCE ? 0 : 1); return 0;
            case WM_NCDESTROY: ::RemoveWindowSubclass(box, &BackupEditorDialog::FolderBoxProc, id); break;
            default: break;
        }
        return ::DefSubclassProc(box, msg, wp, lp);
    }

    // A key in the source box marks its edit as pending, which per the model defers its listing
    // until the box is left; a key in the destination box clears that mark.
    void KeyIn(int id) {
        if (id == IDC_BACKUP_SOURCE) model_.SourceKeyPressed();
        else model_.DestinationKeyPressed();
    }

    // An empty result means the picker was cancelled, and the picker may pump messages, so the
    // window is checked first. FolderPicked clears a pending edit before the text is set, so the
    // EN_CHANGE that follows can list at once.
    void Browse(int i) {
        const std::string title = std::string("Select ") + (i == 0 ? "Source" : "Destination") + " Directory";
        const std::string picked = BrowseFolderFor(core_, hwnd_, title, hooks_);
        if (!Alive() || picked.empty()) return;
        model_.FolderPicked();
        win::SetControlText(Item(i == 0 ? IDC_BACKUP_SOURCE : IDC_BACKUP_TARGET),
                            BackupEditorModel::PickedFolder(picked));
    }

    void ShowFreeSpaceIfThere(const std::string& destination) {
        // No free space is shown without the file-system service or when the folder does not
        // exist.
        if (destination.empty() || !core_.svc.fs || !DirExists(*core_.svc.fs, destination)) return;
        ShowFreeSpace();
    }

    // Queries fldWorkDir of the event, not the box text; a failed query passes nullopt, which
    // FreeSpaceText shows as 0.0 for both.
    void ShowFreeSpace() {
        ULARGE_INTEGER available{}, total{}, free{};
        std::optional<std::pair<std::uint64_t, std::uint64_t>> space;
        if (::GetDiskFreeSpaceExA(core_.WorkEvent[fldWorkDir].c_str(), &available, &total, &free))
            space = std::pair<std::uint64_t, std::uint64_t>{total.QuadPart, free.QuadPart};
        win::SetControlText(Item(IDC_BACKUP_FREE_SPACE), FreeSpaceText(space));
    }

    // ---- The listing -------------------------------------------------------------------

    bool Alive() const { return !destroyed_ && ::IsWindow(hwnd_); }

    // A listing asked for while one runs is not started inside it: the
    // running one stops and a fresh one follows once it has returned.
    void UpdateFileList() {
        if (scanBusy_) {
            rescan_ = true;
            abort_ = true;
            return;
        }
        // Each pass clears rescan_. A listing asked for during RunListing sets rescan_ and abort_,
        // its Continue returns false, RunListing returns early, and the loop lists again with the
        // new request. Example: Recurse is clicked mid-scan, the first scan stops, and a second
        // one starts recursing. The loop stops when the window is gone.
        do {
            rescan_ = false;
            RunListing();
        } while (rescan_ && Alive());
    }

    // While scanBusy_ holds, DrawList shows the "Updating" message, and the repaint here shows it
    // at once. The request is copied before scanning because the pumps inside may change
    // WorkEvent.
    void RunListing() {
        BusyScope busy(scanBusy_);
        abort_ = false;
        ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
        win::SetControlText(Item(IDC_BACKUP_SIZE_COUNT), "");
        // The old listing is dropped, so nothing stale can be drawn if the scan ends early.
        listing_ = BackupListing{};
        label4Colour_ = kBusyColour;
        Repaint(IDC_BACKUP_LISTING);
        const ScanRequest request = model_.Request();
        BackupListing listing = ListSource(zip::RealZipFiles(), request, *this);
        // The pumps inside may have closed the dialog or asked for a fresh listing.
        if (!Alive() || rescan_) return;
        // A listing that was superseded or whose window is gone never replaces listing_.
        listing_ = std::move(listing);
        label4Colour_ = listing_.aborted ? kAbortColour : RGB(0, 0, 0);
        win::SetControlText(Item(IDC_BACKUP_LISTING_STATUS), ListingResultText(listing_));
        Repaint(IDC_BACKUP_LISTING_STATUS);
        // Sizes are counted within the same busy scope, and only when Show Size is on and the
        // listing was complete.
        if (model_.showSize() && !listing_.aborted) RunSizes(request);
        if (!Alive()) return;
        // A new listing always starts at the top.
        SetScrollRange(PreviewScrollMaximum(listing_.entries.size()));
        // Cleared before the repaint so that DrawList draws the rows instead of the "Updating"
        // message; BusyScope clears the flag again on return.
        scanBusy_ = false;
        Repaint(IDC_BACKUP_LISTING);
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    }

    // abort_ is cleared so that an Esc from the listing does not stop the count; the count uses
    // listing_ and the same request the listing used.
    void RunSizes(const ScanRequest& request) {
        abort_ = false;
        label6Colour_ = kBusyColour;
        const SizeCount count = CountSizes(zip::RealZipFiles(), listing_, request, *this);
        if (!Alive()) return;
        label6Colour_ = count.aborted ? kAbortColour : RGB(0, 0, 0);
        win::SetControlText(Item(IDC_BACKUP_SIZE_COUNT), count.text);
        Repaint(IDC_BACKUP_SIZE_COUNT);
    }

    // Holds the busy flag, so OK, Close, Esc and further listings abort the count instead of
    // running beside it.
    void CountSizesNow() {
        if (scanBusy_) return;  // the running listing counts at its end
        BusyScope busy(scanBusy_);
        ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
        RunSizes(model_.Request());
        if (Alive()) ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    }

    // Drains the queue once per step. WM_QUIT is posted again so that the outer loop still ends,
    // and the scan stops. Pause, Esc and End sent to the dialog or its children set abort_ before
    // IsDialogMessage sees them. Returns false when the window is gone or abort_ is set.
    bool Continue() override {
        MSG msg;
        while (Alive() && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(int(msg.wParam));
                abort_ = true;
                break;
            }
            // The dialog sees these keys before its controls do.
            if (msg.message == WM_KEYDOWN && (msg.wParam == VK_PAUSE || msg.wParam == VK_ESCAPE || msg.wParam == VK_END) &&
                (msg.hwnd == hwnd_ || ::IsChild(hwnd_, msg.hwnd)))
                abort_ = true;
            if (!::IsDialogMessageA(hwnd_, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
        return Alive() && !abort_;
    }

    // Texts starting with "found: " come from CountSizes and go to the size-count line; all others
    // go to the listing status.
    void Progress(const std::string& text) override {
        if (!Alive()) return;
        const bool size = text.rfind("found: ", 0) == 0;
        win::SetControlText(Item(size ? IDC_BACKUP_SIZE_COUNT : IDC_BACKUP_LISTING_STATUS), text);
    }

    // UpdateWindow paints at once, because the scan keeps the message loop from painting between
    // pumps.
    void Repaint(int id) {
        ::InvalidateRect(Item(id), nullptr, TRUE);
        ::UpdateWindow(Item(id));
    }

    // ---- The preview -------------------------------------------------------------------

    void SetScrollRange(int maximum) {
        // The maximum comes from PreviewScrollMaximum; the position and top_ go back to 1.
        HWND bar = Item(IDC_BACKUP_LISTING_SCROLL);
        ::SetScrollRange(bar, SB_CTL, 1, maximum, FALSE);
        ::SetScrollPos(bar, SB_CTL, 1, TRUE);
        top_ = 1;
    }

    // top_ is the 1-based index of the first row shown. A page moves kPreviewRows, and thumb moves
    // use nTrackPos. The result is clamped: with a range of 1..5 and top_ 4, Page Down gives 10,
    // which is clamped to 5. An unchanged position skips the repaint.
    void Scrolled(int code) {
        HWND bar = Item(IDC_BACKUP_LISTING_SCROLL);
        int low = 1, high = 1;
        ::GetScrollRange(bar, SB_CTL, &low, &high);
        int pos = top_;
        switch (code) {
            case SB_LINEUP: --pos; break;
            case SB_LINEDOWN: ++pos; break;
            case SB_PAGEUP: pos -= kPreviewRows; break;
            case SB_PAGEDOWN: pos += kPreviewRows; break;
            case SB_TOP: pos = low; break;
            case SB_BOTTOM: pos = high; break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: {
                SCROLLINFO info{};
                info.cbSize = sizeof info;
                info.fMask = SIF_TRACKPOS;
                ::GetScrollInfo(bar, SB_CTL, &info);
                pos = info.nTrackPos;
                break;
            }
            default: return;
        }
        pos = std::clamp(pos, low, high);
        if (pos == top_) return;
        top_ = pos;
        ::SetScrollPos(bar, SB_CTL, pos, TRUE);
        Repaint(IDC_BACKUP_LISTING);
    }

    // Other owner-drawn ids draw nothing.
    void Draw(int id, const DRAWITEMSTRUCT& item) {
        if (id == IDC_BACKUP_LISTING) return DrawList(item);
        if (id == IDC_BACKUP_SOURCE_BROWSE || id == IDC_BACKUP_TARGET_BROWSE) return DrawFolderPicture(item);
    }

    // A 22-pixel button puts the 16-pixel icon at (22 - 16) / 2 = 3. While pressed, the icon
    // switches to the open folder and shifts one pixel, and the edge is sunken.
    void DrawFolderPicture(const DRAWITEMSTRUCT& item) {
        ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
        const bool down = (item.itemState & ODS_SELECTED) != 0;
        HICON icon = stockIcons_[down ? kOpenFolderSlot : kFolderSlot].get();
        const int x = (item.rcItem.right - 16) / 2 + (down ? 1 : 0);
        const int y = (item.rcItem.bottom - 16) / 2 + (down ? 1 : 0);
        if (icon) ::DrawIconEx(item.hDC, x, y, icon, 16, 16, 0, nullptr, DI_NORMAL);
        ::DrawEdge(item.hDC, const_cast<RECT*>(&item.rcItem), down ? EDGE_SUNKEN : BDR_RAISEDINNER, BF_RECT);
        if (item.itemState & ODS_FOCUS) {
            RECT focus = item.rcItem;
            ::InflateRect(&focus, -3, -3);
            ::DrawFocusRect(item.hDC, &focus);
        }
    }

    // Two cached fonts, one for 14 points and up and one below, derived from the dialog font. The
    // height is points * dpi / 72, negative so it means character height: 14 points at 96 dpi
    // gives -19. The first size requested for each cache is the one kept.
    HFONT MessageFont(int points) {
        win::UniqueFont& font = points >= 14 ? bigFont_ : mediumFont_;
        if (!font) {
            LOGFONTA lf{};
            ::GetObjectA(reinterpret_cast<HFONT>(::SendMessageA(hwnd_, WM_GETFONT, 0, 0)), sizeof lf, &lf);
            lf.lfHeight = -::MulDiv(points, ::GetDeviceCaps(win::WindowDc(hwnd_).get(), LOGPIXELSY), 72);
            lf.lfWidth = 0;
            font.reset(::CreateFontIndirectA(&lf));
        }
        return font.get();
    }

    // The font selected first is restored after drawing.
    void DrawList(const DRAWITEMSTRUCT& item) {
        HDC dc = item.hDC;
        ::FillRect(dc, &item.rcItem, ::GetSysColorBrush(COLOR_WINDOW));
        ::SetBkMode(dc, TRANSPARENT);
        const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(hwnd_, WM_GETFONT, 0, 0)));
        if (scanBusy_) DrawUpdating(dc, item.rcItem);
        else DrawRows(dc, item.rcItem);
        ::SelectObject(dc, old);
    }

    // Both message lines start at the title's x, so they align left under the centred title. The
    // second line sits at the middle and the third 5/4 of a title line below it.
    void DrawUpdating(HDC dc, const RECT& area) {
        const int c = (area.bottom - area.top) / 2;
        ::SelectObject(dc, MessageFont(14));
        const char* title = "Updating file listing";
        SIZE big{};
        ::GetTextExtentPoint32A(dc, title, lstrlenA(title), &big);
        const int x = (area.right - area.left) / 2 - big.cx / 2;
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::TextOutA(dc, x, c - big.cy, title, lstrlenA(title));
        ::SelectObject(dc, MessageFont(12));
        ::TextOutA(dc, x, c, "this may take a while...", 24);
        ::SetTextColor(dc, kAbortColour);
        ::TextOutA(dc, x, c + big.cy * 5 / 4, "Press ESC to abort", 18);
    }

    // Entries are shown from the 1-based top_: with 8 entries and top_ 5, rows 5 to 8 are drawn.
    // Names are lowercased for display only, folders get no size, and dates appear only when the
    // format service exists.
    void DrawRows(HDC dc, const RECT& area) {
        const std::size_t count = listing_.entries.size();
        const std::size_t first = std::size_t(std::max(top_, 1));
        const std::size_t last = std::min(first + kPreviewRows - 1, count);
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        int y = 0;
        for (std::size_t i = first; i <= last; ++i, y += kRowHeight) {
            const BackupListEntry& e = listing_.entries[i - 1];
            DrawEntryIcon(dc, e, y);
            std::wstring name = Wide(e.name, CP_UTF8);
            ::CharLowerBuffW(name.data(), DWORD(name.size()));
            RECT nameBox{20, y, kSizeRight - 60, y + kRowHeight};
            ::DrawTextW(dc, name.c_str(), int(name.size()), &nameBox, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            if (!e.isFolder) {
                const std::string size = FileSizeText(e.size);
                RECT sizeBox{kSizeRight - 58, y, kSizeRight, y + kRowHeight};
                ::DrawTextA(dc, size.c_str(), int(size.size()), &sizeBox, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
            }
            if (core_.svc.format) {
                const std::string date = ModifiedText(*core_.svc.format, e.dosTime);
                RECT dateBox{kDateLeft, y, area.right, y + kRowHeight};
                ::DrawTextA(dc, date.c_str(), int(date.size()), &dateBox, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
            }
        }
    }

    // For a file, the order is its own first icon, then the first icon of the program
    // FindExecutableW finds (a result above 32 means it found one), then the stock slot
    // StockIconSlotFor picks for the name. The icons are extracted again on every repaint.
    void DrawEntryIcon(HDC dc, const BackupListEntry& e, int y) {
        if (e.isFolder) {
            if (stockIcons_[kFolderSlot])
                ::DrawIconEx(dc, 1, y - 1, stockIcons_[kFolderSlot].get(), 16, 16, 0, nullptr, DI_NORMAL);
            return;
        }
        const std::wstring path = Wide(listing_.sourcePath + e.name, CP_UTF8);
        win::UniqueIcon own = FirstIconOf(path);
        if (!own) {
            wchar_t program[MAX_PATH] = {};
            if (reinterpret_cast<INT_PTR>(::FindExecutableW(path.c_str(), nullptr, program)) > 32)
                own = FirstIconOf(program);
        }
        if (own) {
            ::DrawIconEx(dc, 1, y - 1, own.get(), 16, 16, 0, nullptr, DI_NORMAL);
            return;
        }
        if (HICON stock = stockIcons_[std::size_t(StockIconSlotFor(e.name))].get())
            ::DrawIconEx(dc, 1, y - 1, stock, 16, 16, 0, nullptr, DI_NORMAL);
    }

    // Only the two status lines get their scan colours on the button-face background; nullopt
    // leaves every other static to the frame.
    std::optional<INT_PTR> StatusColours(HDC dc, HWND control) {
        const int id = ::GetDlgCtrlID(control);
        if (id == IDC_BACKUP_LISTING_STATUS || id == IDC_BACKUP_SIZE_COUNT) {
            ::SetTextColor(dc, id == IDC_BACKUP_LISTING_STATUS ? label4Colour_ : label6Colour_);
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        return std::nullopt;
    }

    // ---- Events -------------------------------------------------------------------------

    void Focus(int id, bool on) override {
        LightCaptions(kHighlights, id, on);
    }

    // Name edits reach the model on change and on leaving the box, unless quiet_ is set.
    void Command(int id, int code) {
        switch (id) {
            case IDC_BACKUP_NAME:
                if (code == EN_SETFOCUS || code == EN_KILLFOCUS) Focus(id, code == EN_SETFOCUS);
                if ((code == EN_CHANGE || code == EN_KILLFOCUS) && !quiet_)
                    model_.NameChanged(win::ControlText(Item(id)));
                return;
            case IDC_BACKUP_SOURCE:
                // A change lists when the model allows it, and leaving the box lists an edit that
                // was deferred while typing.
                if (code == EN_CHANGE && model_.SourceChanged(win::ControlText(Item(id)))) UpdateFileList();
                else if (code == EN_KILLFOCUS && model_.SourceLeft(win::ControlText(Item(id)))) UpdateFileList();
                return;
            case IDC_BACKUP_TARGET:
                if (code == EN_CHANGE && !quiet_ && model_.DestinationChanged(win::ControlText(Item(id))))
                    ShowFreeSpace();
                else if (code == EN_KILLFOCUS) model_.DestinationLeft();
                return;
            case IDC_BACKUP_ASK_TIMEOUT:
            case IDC_BACKUP_ASK_ANSWER:
            case IDC_BACKUP_REPLACE:
            case IDC_BACKUP_LOG:
                if (code == CBN_SELCHANGE) Chosen(id);
                return;
            // These are statics, so their notifications never reach the button handling below.
            case IDC_BACKUP_NAME_CAPTION:
            case IDC_BACKUP_LISTING:
            case IDC_BACKUP_LISTING_STATUS:
            case IDC_BACKUP_FREE_SPACE:
            case IDC_BACKUP_SIZE_COUNT: return;
            default: break;
        }
        // The remaining ids are buttons, whose focus changes light their captions.
        if (code == BN_SETFOCUS || code == BN_KILLFOCUS) return Focus(id, code == BN_SETFOCUS);
        if (code != BN_CLICKED) return;
        switch (id) {
            case IDC_BACKUP_ASK:
                model_.AskClicked(win::IsChecked(Item(id)));
                EnableAskLists(win::IsChecked(Item(id)));
                break;
            case IDC_BACKUP_RECURSE:
                if (model_.RecurseClicked(win::IsChecked(Item(id)))) UpdateFileList();
                break;
            case IDC_BACKUP_SHOW_SIZE: ShowSizeClicked(); break;
            case IDC_BACKUP_COMPRESSION_OFF: model_.CompressionChosen(0); break;
            case IDC_BACKUP_COMPRESSION_MIN: model_.CompressionChosen(1); break;
            case IDC_BACKUP_COMPRESSION_MAX: model_.CompressionChosen(2); break;
            case IDC_BACKUP_EXCLUDE: EditExcludes(); break;
            case IDC_BACKUP_SOURCE_BROWSE: Browse(0); break;
            case IDC_BACKUP_TARGET_BROWSE: Browse(1); break;
            case IDC_BACKUP_HEAD_NAME:
            case IDC_BACKUP_HEAD_SIZE:
            case IDC_BACKUP_HEAD_MODIFIED:
            case IDC_BACKUP_HEAD_SCROLL:
                // The heads only name the columns: there is no sorting.
                win::EnableControl(hwnd_, Item(id), false);
                break;
            case IDOK: Ok(); break;
            case IDC_BACKUP_CANCEL: Close(); break;
            case IDCANCEL:
                // Esc: it stops a listing and never closes the dialog.
                abort_ = true;
                break;
            default: break;
        }
    }

    // -1, meaning no selection, is ignored.
    void Chosen(int id) {
        const int index = win::SelectedEntry(Item(id));
        if (index < 0) return;
        switch (id) {
            case IDC_BACKUP_ASK_TIMEOUT: model_.AskTimeChosen(index); break;
            case IDC_BACKUP_ASK_ANSWER: model_.AskChoiceChosen(index); break;
            case IDC_BACKUP_REPLACE: model_.ReplaceChosen(index); break;
            case IDC_BACKUP_LOG: model_.LogLevelChosen(index); break;
            default: break;
        }
    }

    // The count text is cleared either way. Unchecking during a scan sets abort_, which stops
    // whichever scan is running.
    void ShowSizeClicked() {
        win::SetControlText(Item(IDC_BACKUP_SIZE_COUNT), "");
        if (quiet_) return;
        const bool checked = win::IsChecked(Item(IDC_BACKUP_SHOW_SIZE));
        if (model_.ShowSizeClicked(checked)) CountSizesNow();
        else if (scanBusy_) abort_ = true;
    }

    // The masks are snapshotted first, so AfterExcludeDialog can compare them with what
    // ShowExcludeList wrote into the field.
    void EditExcludes() {
        model_.BeforeExcludeDialog();
        ShowExcludeList(core_, hwnd_);
        if (Alive() && model_.AfterExcludeDialog()) UpdateFileList();
    }

    void Ok() {
        // While a scan runs, OK only stops it, so a second press is needed to close.
        if (scanBusy_) {
            abort_ = true;
            return;
        }
        // A source typed but not yet left is stored; the dialog is closing, so
        // there is no listing to show it in.
        model_.SourceLeft(win::ControlText(Item(IDC_BACKUP_SOURCE)));
        // written_ records whether the model wrote the event back.
        written_ = model_.Ok().has_value();
        ::EndDialog(hwnd_, IDOK);
    }

    void Close() {
        // As with OK, a running scan is stopped instead of closing.
        if (scanBusy_) {
            abort_ = true;
            return;
        }
        ::EndDialog(hwnd_, IDCANCEL);
    }

    BackupEditorModel model_;
    const EditorHooks& hooks_;
    // The last listing that finished, read by DrawRows, DrawEntryIcon and RunSizes.
    BackupListing listing_;
    std::array<win::UniqueIcon, kStockIconIndexes.size()> stockIcons_;
    win::UniqueFont bigFont_;
    win::UniqueFont mediumFont_;
    // label4Colour_ colours the listing status and label6Colour_ the size count, both read by
    // StatusColours.
    COLORREF label4Colour_ = RGB(0, 0, 0);
    COLORREF label6Colour_ = RGB(0, 0, 0);
    // The 1-based index of the first shown entry, kept between 1 and the scroll bar's maximum.
    int top_ = 1;
    // scanBusy_ means a listing or count is running; abort_ asks it to stop; rescan_ asks
    // UpdateFileList for another pass; destroyed_ is set at WM_DESTROY.
    bool scanBusy_ = false;
    bool abort_ = false;
    bool rescan_ = false;
    bool destroyed_ = false;
};

// ---- frmEx -------------------------------------------------------------------------------

class ExcludeListDialog : public win::ModalDialog {
public:
    // The model parses the stored field when the dialog is built, before its window exists.
    ExcludeListDialog(Core& core, HWND owner) : core_(core), owner_(owner), model_(core.WorkEvent[fldExcludeList]) {}

    void Show() {
        RunModal(owner_, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
        // However it was closed, the list is what the field holds now.
        core_.WorkEvent[fldExcludeList] = model_.Stored();
    }

private:
    // WM_CLOSE ends with IDCANCEL, but Show writes the list back whatever the result is.
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        (void)lp;
        switch (msg) {
            case WM_INITDIALOG: Load(); return FALSE;
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            case WM_CLOSE: ::EndDialog(hwnd_, IDCANCEL); return TRUE;
            default: return FALSE;
        }
    }

    // Focus goes to the mask entry box; returning FALSE from WM_INITDIALOG keeps it there.
    void Load() {
        ::SetWindowTextA(hwnd_, "Excluded Files");
        win::SizeClientArea(hwnd_, 250, 168);
        win::CenterForm(hwnd_, owner_ ? owner_ : hwnd_);
        win::MakeControl(hwnd_, "LISTBOX", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 8, 8, 160, 124,
                         IDC_EXCLUDED_MASKS, WS_EX_CLIENTEDGE);
        using enum win::ControlKind;
        static constexpr win::ControlRow kRows[] = {
            {TextBox, IDC_EXCLUDED_MASK, "", 8, 140, 160, 20},
            {Button, IDC_EXCLUDED_ADD, "&Add", 176, 8, 66, 24, BS_DEFPUSHBUTTON},
            {Button, IDC_EXCLUDED_DELETE, "&Del", 176, 38, 66, 24},
            {Button, IDC_EXCLUDED_CLOSE, "&Close", 176, 138, 66, 24},
        };
        win::MakeControls(hwnd_, kRows);
        win::FillCombo(Item(IDC_EXCLUDED_MASKS), model_.masks());
        ::SetFocus(Item(IDC_EXCLUDED_MASK));
    }

    void Command(int id, int code) {
        switch (id) {
            case IDC_EXCLUDED_MASKS:
                if (code == LBN_SELCHANGE) {
                    // Picking a mask copies it into the entry box.
                    const int index = win::SelectedEntry(Item(id));
                    if (index >= 0 && index < int(model_.masks().size()))
                        win::SetControlText(Item(IDC_EXCLUDED_MASK), model_.masks()[std::size_t(index)]);
                }
                return;
            case IDC_EXCLUDED_MASK: return;
            default: break;
        }
        if (code != BN_CLICKED) return;
        switch (id) {
            case IDOK:
            // Enter arrives as IDOK and adds the mask, like the default Add button.
            case IDC_EXCLUDED_ADD: Add(); break;
            case IDC_EXCLUDED_DELETE:
                // With nothing selected the index is -1, which Delete ignores; the list is
                // refilled afterwards in either case.
                model_.Delete(win::SelectedEntry(Item(IDC_EXCLUDED_MASKS)));
                win::FillCombo(Item(IDC_EXCLUDED_MASKS), model_.masks());
                ::SetFocus(Item(IDC_EXCLUDED_MASKS));
                break;
            case IDCANCEL:
            // Esc arrives as IDCANCEL and closes the dialog like Close.
            case IDC_EXCLUDED_CLOSE: ::EndDialog(hwnd_, IDOK); break;
            default: break;
        }
    }

    // An added mask refills the list and clears the entry box. A refused one shows MaskAddMessage
    // through the prompt service when there is one, and the entry text is kept. The window is
    // checked before focusing, since the prompt may pump messages.
    void Add() {
        const std::string text = win::ControlText(Item(IDC_EXCLUDED_MASK));
        const MaskAdd result = model_.Add(text);
        if (result == MaskAdd::Added) {
            win::FillCombo(Item(IDC_EXCLUDED_MASKS), model_.masks());
            win::SetControlText(Item(IDC_EXCLUDED_MASK), "");
        } else if (core_.svc.prompt) {
            PromptRequest r;
            r.text = MaskAddMessage(result, text);
            r.title = std::string(kApplicationTitle);
            core_.svc.prompt->Ask(r);
        }
        if (::IsWindow(hwnd_)) ::SetFocus(Item(IDC_EXCLUDED_MASK));
    }

    Core& core_;
    HWND owner_;
    ExcludeListModel model_;
};

}  // namespace

// The dialog object lives only for the call, and Run's result is returned.
bool ShowBackupEditor(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks) {
    return BackupEditorDialog(core, mainWindow, eventIndex, hooks).Run();
}

// The field holds the edited masks once Show returns.
void ShowExcludeList(Core& core, HWND owner) {
    ExcludeListDialog dialog(core, owner);
    dialog.Show();
}

}  // namespace tavrix
