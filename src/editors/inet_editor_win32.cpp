/*
 * Builds and runs the modal "Internet Functions" dialog for one event. InetEditorDialog makes its
 * controls from row tables, loads the event through edited_ and InetEditorModel, then routes each
 * notice: combo choices, clicks and typed text go into core_.WorkEvent or into the model's parts.
 * Choosing a function rebuilds the visible controls from LayoutOf. Leaving a box runs its checks,
 * and OK runs the focused box's check again before the password rule, joins the parts into
 * fldInetParams and writes the event back.
 */
#include "editors/inet_editor_win32.h"

#include <commctrl.h>
#include <commdlg.h>

#include <optional>
#include <string>
#include <vector>

#include "core/path_routines.h"
#include "core/stored_secret.h"
#include "editors/editor_frame_win32.h"
#include "editors/inet_editor_model.h"
#include "editors/part_box_win32.h"
#include "editors/work_event.h"
#include "mainwin/main_window_rules.h"
#include "win/code_dialog_win32.h"
#include "win/handles.h"
#include "win/dialog_routines_win32.h"

namespace tavrix {
namespace {

// Client size in pixels at 15 twips a pixel: 7080 / 15 = 472 and 3660 / 15 = 244.
constexpr int kClientWidth = 472;   // 7080 twips
constexpr int kClientHeight = 244;  // 3660 twips
// Text colour of the upload or mail file box while the named file cannot be found.
constexpr COLORREF kMissingFileColour = RGB(192, 0, 0);
// Background of the read-only full-path box, painted through pathBrush_.
constexpr COLORREF kFullPathColour = RGB(255, 255, 192);
// The chosen upload file and its folder must exist, and long names are kept.
constexpr unsigned long kUploadDialogFlags =
    OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_CREATEPROMPT | OFN_EXPLORER | OFN_LONGNAMES;

// The captions a focused control lights.
constexpr CaptionLight kHighlights[] = {
    {kInetName, {kInetNameCaption}},        {kInetAsk, {kInetAsk}},
    {kInetFunction, {kInetFunctionCaption}}, {kInetAddress, {kInetAddressCaption}},
    {kInetProxy, {kInetProxyCaption}},      {kInetUser, {kInetUserCaption}},
    {kInetPassword, {kInetPasswordCaption}}, {kInetMailText, {kInetThirdCaption}},
    {kInetDir, {kInetThirdCaption}},        {kInetFile, {kInetFileCaption}},
};

// The controls a function may show; everything else always stands.
constexpr int kFunctionControls[] = {kInetProxyCaption, kInetProxy,         kInetPassive,      kInetUserCaption,
                                     kInetUser,         kInetPasswordCaption, kInetPassword,   kInetThirdCaption,
                                     kInetMailText,     kInetDir,           kInetModeCaption,  kInetModeAuto,
                                     kInetModeText,     kInetModeBinary};

// Subclassed boxes report through BoxMessage and the dialog through EditorMessage; model_ holds
// the parts while the window is open.
class InetEditorDialog : public EditorFrame {
public:
    // hooks_ is kept by reference, so the hooks must outlive the dialog; ShowInetEditor guarantees
    // this because the dialog lives only for that call.
    InetEditorDialog(Core& core, HWND mainWindow, int eventIndex, const InetEditorHooks& hooks)
        : EditorFrame(core, mainWindow, eventIndex, HelpBar::ClearedOnHover), hooks_(hooks) {}

private:
    // Only the four boxes subclassed in MakeControls arrive here. A double-click is swallowed (0)
    // after DoubleClicked, while pressing and releasing on the file caption shows and hides the
    // full path for as long as the button is held; nullopt leaves default handling in place.
    std::optional<LRESULT> BoxMessage(int id, UINT msg, WPARAM, LPARAM) override {
        switch (msg) {
            case WM_LBUTTONDBLCLK: DoubleClicked(id); return 0;
            case WM_LBUTTONDOWN:
                if (id == kInetFileCaption) ShowFullPath(true);
                return std::nullopt;
            case WM_LBUTTONUP:
                if (id == kInetFileCaption) ShowFullPath(false);
                return std::nullopt;
            default: return std::nullopt;
        }
    }

    std::optional<INT_PTR> EditorMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_INITDIALOG: Load(); return TRUE;
            // The path box is a read-only edit, and Windows colours read-only edits through
            // WM_CTLCOLORSTATIC rather than WM_CTLCOLOREDIT, so it is caught in the next case.
            case WM_CTLCOLOREDIT: return EditColour(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
            case WM_CTLCOLORSTATIC:
            case WM_CTLCOLORBTN:
                if (::GetDlgCtrlID(reinterpret_cast<HWND>(lp)) == kInetPath) {
                    ::SetBkColor(reinterpret_cast<HDC>(wp), kFullPathColour);
                    return reinterpret_cast<INT_PTR>(pathBrush_.get());
                }
                return std::nullopt;
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            case WM_HELP: win::ShowContextHelp(core_, hwnd_, lp); return TRUE;
            default: return std::nullopt;
        }
    }

    // Colours only the file box, and only when it names a file (mail or upload); FALSE leaves
    // every other edit to default colouring. The file system is asked on each repaint, so
    // invalidating the box after each change keeps the red in step with typing.
    INT_PTR EditColour(HDC dc, HWND box) {
        if (::GetDlgCtrlID(box) != kInetFile || model_.FileBoxIsFolder()) return FALSE;
        const std::string file = win::ControlText(box);
        ::SetTextColor(dc, !file.empty() && !FileExists(*core_.svc.fs, file) ? kMissingFileColour : RGB(0, 0, 0));
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_WINDOW));
    }

    // ---- Load -----------------------------------------------------------------

    void Load() {
        Open({.title = "Internet Functions",
              .width = kClientWidth,
              .height = kClientHeight,
              .offset = {.upByHeightOver = 15, .keptOnScreen = false, .activates = false}});
        // The brush has to exist before the path box is first painted, since WM_CTLCOLORSTATIC
        // returns it.
        pathBrush_.reset(::CreateSolidBrush(kFullPathColour));
        MakeControls();
        FillFromEvent([&] { return ShowEvent(); });
        ::SetFocus(Item(kInetName));
    }

    // The event in the controls; true when a step of its load failed.
    bool ShowEvent() {
        // edited_ is loaded first; everything below reads core_.WorkEvent after it.
        bool error = !edited_.Load(core_, EditorDialog::Inet, eventIndex_);
        EventRecord& work = core_.WorkEvent;
        // The model must load before the user, password and proxy boxes are filled, since their
        // texts come from its parts.
        model_.Load(work, *core_.svc.secrets);
        SetText(kInetUser, model_.parts().User);
        SetText(kInetPassword, model_.PasswordBoxText());
        SetText(kInetProxy, model_.parts().Proxy);
        // An unknown or empty stored function maps to index 0, so the mail layout is shown.
        const int function = InetFunctionOf(work[fldInetFunction]);
        ::SendMessageA(Item(kInetFunction), CB_SETCURSEL, WPARAM(function), 0);
        ChooseFunction(function);
        // The target must be taken after ChooseFunction, because it includes the function the
        // stored password is used with.
        model_.RememberSecretTarget();
        const CommonFrameView frame = LoadCommonFrame(core_, EditorDialog::Inet);
        error = error || frame.loadError;
        SetText(kInetName, frame.name);
        ::CheckDlgButton(hwnd_, kInetAsk, frame.ask ? BST_CHECKED : BST_UNCHECKED);
        UpdateAskControls();
        ::CheckDlgButton(hwnd_, kInetPassive, work[fldSwitch] == "1" ? BST_CHECKED : BST_UNCHECKED);
        Select(kInetAskChoice, frame.askChoice);
        Select(kInetAskTime, frame.askTime);
        Select(kInetLogLevel, frame.logLevel);
        // The first character of fldOptions picks the transfer mode. Anything outside 0..2 falls
        // back to Automatic; "2" checks kInetModeAuto + 2, which is Binary, because the three IDs
        // are consecutive.
        const int mode = IndexValue(work[fldOptions].substr(0, 1));
        ::CheckRadioButton(hwnd_, kInetModeAuto, kInetModeBinary, kInetModeAuto + (mode >= 0 && mode <= 2 ? mode : 0));
        return error;
    }

    // Coordinates are client pixels, and controls are created in tab order. The mail text and
    // folder boxes share one place, and ChooseFunction shows at most one of them.
    void MakeControls() {
        using enum win::ControlKind;
        // Captions stand 3 px below the top of the box beside them.
        constexpr DWORD kCaption = SS_NOTIFY;
        constexpr DWORD kClicked = BS_NOTIFY;
        constexpr int kList = 160, kButton = 22;
        static constexpr win::ControlRow kTopLine[] = {
            {Caption, kInetNameCaption, " Name", 6, 9, 40, 0, kCaption},
            {TextBox, kInetName, "", 48, 6, 150, 0},
            {CheckBox, kInetAsk, "Ask to run, choose", 206, 5, 126, kButton, kClicked},
            {List, kInetAskChoice, "", 334, 6, 48, kList},
            {Caption, kInetAskIn, "in", 386, 9, 12, 0, kCaption},
            {List, kInetAskTime, "", 400, 6, 44, kList},
            {Caption, kInetAskSec, "sec", 448, 9, 22, 0, kCaption},
        };
        // L is the caption column and F the box column of the function part.
        constexpr int L = 14, F = 100;
        static constexpr win::ControlRow kFunctionPart[] = {
            {Caption, kInetFunctionCaption, "Function", L, 45, 80, 0, kCaption},
            {List, kInetFunction, "", F, 42, 160, kList},
            {CheckBox, kInetPassive, "Passive", 280, 41, 80, kButton, kClicked},
            {Caption, kInetAddressCaption, "", L, 73, 84, 0, kCaption},
            {TextBox, kInetAddress, "", F, 70, 143, 0},
            {Caption, kInetUserCaption, "User", L, 101, 84, 0, kCaption},
            {TextBox, kInetUser, "", F, 98, 96, 0},
            {Caption, kInetPasswordCaption, "Pass", 202, 101, 30, 0, kCaption},
            {TextBox, kInetPassword, "", 234, 98, 90, 0, ES_PASSWORD},
            {Caption, kInetProxyCaption, "Proxy", 330, 101, 36, 0, kCaption},
            {TextBox, kInetProxy, "", 368, 98, 90, 0},
            {Caption, kInetFileCaption, "", L, 129, 84, 0, kCaption},
            {TextBox, kInetFile, "", F, 126, 358, 0},
        };
        static constexpr win::ControlRow kLowerPart[] = {
            {Caption, kInetThirdCaption, "", L, 157, 84, 0, kCaption},
            {TextBox, kInetMailText, "", F, 154, 358, 0},
            {TextBox, kInetDir, "", F, 154, 358, 0},
            {Caption, kInetModeCaption, "Transfer mode", L, 183, 84, 0, kCaption},
            {OptionButton, kInetModeAuto, "Automatic", F, 180, 84, kButton, WS_GROUP | WS_TABSTOP | kClicked},
            {OptionButton, kInetModeText, "Text", F + 90, 180, 60, kButton, WS_TABSTOP | kClicked},
            {OptionButton, kInetModeBinary, "Binary", F + 156, 180, 70, kButton, WS_TABSTOP | kClicked},
            {Caption, kInetLogCaption, "Logging level", 6, 217, 76, 0, kCaption},
            {List, kInetLogLevel, "", 84, 214, 80, kList},
            {Button, IDOK, "OK", 306, 214, 75, kButton, BS_DEFPUSHBUTTON | kClicked},
            {Button, IDCANCEL, "Cancel", 391, 214, 75, kButton, kClicked},
        };
        win::MakeControls(hwnd_, kTopLine);
        // The group box is made between the top line and the function part, so it sits in that
        // position in the tab and Z order.
        win::MakeControl(hwnd_, "BUTTON", "", WS_VISIBLE | BS_GROUPBOX, 6, 30, 460, 176, kInetFrame);
        win::MakeControls(hwnd_, kFunctionPart);
        ::SendMessageA(Item(kInetPassword), EM_SETPASSWORDCHAR, WPARAM('*'), 0);
        // The full-path box is created hidden, over the file caption's place, and is shown only by
        // ShowFullPath.
        win::MakeControl(hwnd_, "EDIT", "", ES_READONLY | ES_AUTOHSCROLL, L, 128, 84, 16, kInetPath);
        win::MakeControls(hwnd_, kLowerPart);

        win::FillCombo(Item(kInetAskChoice), kAskChoices);
        win::FillCombo(Item(kInetAskTime), kAskTimeouts);
        win::FillCombo(Item(kInetLogLevel), kLogLevels);
        win::FillCombo(Item(kInetFunction), kInetFunctions);
        // These four boxes are subclassed so that their mouse messages reach BoxMessage.
        for (int id : {kInetFile, kInetFileCaption, kInetMailText, kInetThirdCaption}) SubclassBox(id);
    }

    // quiet_ stays raised while the text is set; restoring its earlier value rather than clearing
    // it keeps an enclosing quiet stretch intact.
    void SetText(int id, const std::string& text) {
        const bool was = quiet_;
        quiet_ = true;
        ::SetWindowTextA(Item(id), text.c_str());
        quiet_ = was;
    }
    // nullopt sends -1, which leaves the list with no selection.
    void Select(int id, std::optional<int> index) {
        ::SendMessageA(Item(id), CB_SETCURSEL, index ? WPARAM(*index) : WPARAM(-1), 0);
    }

    // The model records the function first, writing its list text to fldInetFunction. All function
    // controls are then hidden before the layout shows its own, so nothing from the previous
    // function stays visible.
    void ChooseFunction(int function) {
        model_.ChooseFunction(core_.WorkEvent, function);
        const InetLayout& layout = LayoutOf(model_.function());
        for (int id : kFunctionControls) ::ShowWindow(Item(id), SW_HIDE);
        auto show = [&](int id, bool on) { ::ShowWindow(Item(id), on ? SW_SHOWNA : SW_HIDE); };
        ::SetWindowTextA(Item(kInetAddressCaption), std::string(layout.addressCaption).c_str());
        ::SetWindowTextA(Item(kInetFileCaption), std::string(layout.fileCaption).c_str());
        ::SetWindowTextA(Item(kInetThirdCaption), std::string(layout.thirdCaption).c_str());
        ::SetWindowPos(Item(kInetAddress), nullptr, 0, 0, layout.addressTwips / 15, 20,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetText(kInetAddress, model_.AddressText());
        SetText(kInetFile, model_.FileText());
        // The path box mirrors the file box so that the caption press can show the whole of it.
        SetText(kInetPath, model_.FileText());
        SetText(kInetMailText, core_.WorkEvent[fldMailText]);
        SetText(kInetDir, model_.parts().FtpDir);
        for (int id : {kInetProxyCaption, kInetProxy}) show(id, layout.proxy);
        show(kInetPassive, layout.passive);
        for (int id : {kInetUserCaption, kInetUser, kInetPasswordCaption, kInetPassword}) show(id, layout.login);
        show(kInetThirdCaption, !layout.thirdCaption.empty());
        show(kInetMailText, layout.mailText);
        // The folder box shows only for a function that has a third caption and no mail text.
        show(kInetDir, !layout.mailText && !layout.thirdCaption.empty());
        for (int id : {kInetModeCaption, kInetModeAuto, kInetModeText, kInetModeBinary}) show(id, layout.transferMode);
        // The file box is repainted because whether it is coloured as a missing file depends on
        // the function.
        SetHelpTopics(layout);
        ::InvalidateRect(Item(kInetFile), nullptr, TRUE);
    }

    // Each box and its caption carry the function's topic, for F1.
    void SetHelpTopics(const InetLayout& layout) {
        const auto& h = layout.help;
        const std::pair<int, int> topics[] = {
            {kInetFunction, h.function}, {kInetFunctionCaption, h.function}, {kInetAddress, h.address},
            {kInetAddressCaption, h.address}, {kInetUser, h.login}, {kInetUserCaption, h.login},
            {kInetPassword, h.login}, {kInetPasswordCaption, h.login}, {kInetFile, h.file},
            {kInetFileCaption, h.file}, {kInetMailText, h.third}, {kInetDir, h.third},
            {kInetThirdCaption, h.third}};
        for (const auto& [id, topic] : topics) ::SetWindowContextHelpId(Item(id), DWORD(topic));
    }

    // The ask lists and their "in"/"sec" labels are usable only while Ask is checked.
    void UpdateAskControls() {
        const BOOL on = ::IsDlgButtonChecked(hwnd_, kInetAsk) == BST_CHECKED;
        for (int id : {kInetAskChoice, kInetAskTime, kInetAskIn, kInetAskSec}) ::EnableWindow(Item(id), on);
    }

    // The path box appears only when its text is wider than the file box. Example: text needing
    // 420 px over a 358 px box is shown, and text that fits leaves the box hidden.
    void ShowFullPath(bool show) {
        HWND box = Item(kInetPath);
        const std::string text = win::ControlText(box);
        if (!show || text.empty()) {
            ::ShowWindow(box, SW_HIDE);
            return;
        }
        const int width = win::TextExtentInControl(box, text);
        RECT file{};
        ::GetWindowRect(Item(kInetFile), &file);
        if (width <= file.right - file.left) return;
        win::ShowOverNeighbours(box, width);
    }

    // ---- Events ---------------------------------------------------------------

    void Focus(int id, bool on) override {
        LightCaptions(kHighlights, id, on);
    }

    // Only the controls listed here and in IsEdit get their notices routed; IsEdit also decides
    // whether OK runs a leave check on the focused control.
    static bool IsCombo(int id) {
        return id == kInetAskChoice || id == kInetAskTime || id == kInetLogLevel || id == kInetFunction;
    }
    static bool IsEdit(int id) {
        return id == kInetName || id == kInetAddress || id == kInetProxy || id == kInetUser || id == kInetPassword ||
               id == kInetFile || id == kInetMailText || id == kInetDir;
    }

    void Command(int id, int code) {
        if (IsCombo(id)) {
            if (code == CBN_SETFOCUS || code == CBN_KILLFOCUS) Focus(id, code == CBN_SETFOCUS);
            else if (code == CBN_SELCHANGE) Chosen(id);
            return;
        }
        if (IsEdit(id)) {
            if (id == kInetPassword && (code == EN_SETFOCUS || code == EN_KILLFOCUS) && !model_.passwordTyped()) {
                // Typing starts in an empty box; left untouched, the stand-in comes back.
                SetText(kInetPassword, code == EN_SETFOCUS ? std::string() : model_.PasswordBoxText());
            }
            return TextBoxNotice(id, code);
        }
        // STN_DBLCLK arrives because captions are made with SS_NOTIFY; only the mail function
        // opens the editor.
        if (id == kInetThirdCaption && code == STN_DBLCLK) {
            if (model_.function() == kInetMail) EditMailText();
            return;
        }
        if (code == BN_SETFOCUS || code == BN_KILLFOCUS) return Focus(id, code == BN_SETFOCUS);
        if (code != BN_CLICKED) return;
        EventRecord& work = core_.WorkEvent;
        switch (id) {
            case kInetAsk:
                StoreAskChecked(work, ::IsDlgButtonChecked(hwnd_, id) == BST_CHECKED);
                UpdateAskControls();
                break;
            // The passive switch is stored as '1' or '0', the form ShowEvent reads back.
            case kInetPassive: work[fldSwitch] = ::IsDlgButtonChecked(hwnd_, id) == BST_CHECKED ? '1' : '0'; break;
            case kInetModeAuto:
            case kInetModeText:
            case kInetModeBinary: {
                FieldText& options = work[fldOptions];
                // The digit is the button's offset from Automatic; for example, Text gives '1'.
                // Only the first character of fldOptions is replaced, so any characters after it
                // are kept.
                const char digit = char('0' + (id - kInetModeAuto));
                if (options.empty()) options = std::string(1, digit);
                else options[0] = digit;
                break;
            }
            case IDOK: Ok(); break;
            case IDCANCEL: Close(false); break;
            default: break;
        }
    }

    void Chosen(int id) {
        // CB_GETCURSEL gives -1 when nothing is selected, and that is ignored.
        const int index = int(::SendMessageA(Item(id), CB_GETCURSEL, 0, 0));
        if (index < 0) return;
        EventRecord& work = core_.WorkEvent;
        switch (id) {
            case kInetFunction: ChooseFunction(index); break;
            case kInetAskChoice: StoreAskChoice(work, index); break;
            case kInetAskTime: StoreAskTime(work, index); break;
            case kInetLogLevel: StoreLogLevel(work, index); break;
            default: break;
        }
    }

    // Runs on each change of a box's text. The "|" refusal of SetAddress and SetUser is not acted
    // on here; LostFocus refuses the text when the box is left.
    void Changed(int id) override {
        const std::string text = win::ControlText(Item(id));
        InetParts& parts = model_.parts();
        switch (id) {
            case kInetName: core_.WorkEvent[fldDescription] = text; break;
            case kInetAddress: model_.SetAddress(text); break;
            case kInetProxy: parts.Proxy = text; break;
            case kInetUser: model_.SetUser(text); break;
            case kInetPassword: model_.PasswordTyped(text); break;
            case kInetDir: parts.FtpDir = text; break;
            case kInetMailText: core_.WorkEvent[fldMailText] = text; break;
            case kInetFile:
                model_.SetFileText(text);
                // The path mirror follows the typed text, and the repaint rechecks whether the
                // file exists.
                SetText(kInetPath, text);
                ::InvalidateRect(Item(kInetFile), nullptr, TRUE);
                break;
            default: break;
        }
    }

    // The boxes whose part never holds a "|".
    bool IsPartBox(int id) const {
        return id == kInetUser || id == kInetFile || (id == kInetAddress && !model_.AddressTakesPartSeparator());
    }

    // False when the box refused its text: a "|" in a part box, or a folder
    // typed for a download (the focus goes back to the box).
    bool LostFocus(int id) override {
        // A part box holding "|" is refused before anything is stored.
        if (IsPartBox(id) && !KeepPartWhole(core_, hwnd_, Item(id), check_)) return false;
        // The name and address are stored again from their final text once the check has passed.
        if (id == kInetName) core_.WorkEvent[fldDescription] = win::ControlText(Item(id));
        else if (id == kInetAddress) model_.SetAddress(win::ControlText(Item(id)));
        if (id != kInetFile) return true;
        ShowFullPath(false);
        if (!model_.FileBoxIsFolder()) return true;
        // CreateDirectoryA makes one level, as FolderServices requires; AcceptDownloadFolder walks
        // the missing levels.
        FolderServices services{[this](const std::string& f) { return core_.svc.fs->IsDirectory(f); },
                                [](const std::string& f) { return ::CreateDirectoryA(f.c_str(), nullptr) != FALSE; },
                                core_.svc.prompt};
        // Unchanged and Accepted both let the focus go. On Refused the box is reset quietly to the
        // model's file text.
        return check_.Run(hwnd_, Item(kInetFile), [&] {
            if (AcceptDownloadFolder(model_, services) != FolderVerdict::Refused) return true;
            SetText(kInetFile, model_.FileText());
            return false;
        });
    }

    // With hooks set, the scripted dialogs replace the folder browser and file dialog.
    void DoubleClicked(int id) override {
        if (id == kInetMailText) return EditMailText();
        if (id != kInetFile) return;
        if (model_.FileBoxIsFolder()) {
            const std::string title = "Select Destination Directory";
            const std::string folder = hooks_.browseFolder ? hooks_.browseFolder(hwnd_, title)
                                                           : win::BrowseForFolder(core_, hwnd_, 0, title);
            // An empty result means the browser was cancelled. The model is set explicitly because
            // SetText is quiet and raises no change.
            if (!folder.empty()) SetText(kInetFile, folder), model_.SetFileText(folder);
            return;
        }
        // The start folder is the current file's folder when it exists and is not a bare "\\",
        // else the last upload folder, else the application folder; for example, "C:\Data\a.txt"
        // starts in C:\Data when that folder exists.
        const std::string& file = model_.parts().LocalFile;
        const std::string folder = PathPart(file);
        std::string start = core_.gAppDir;
        if (!folder.empty() && folder != "\\" && core_.svc.fs->IsDirectory(folder)) start = folder;
        else if (!core_.settings.EFPath.empty()) start = core_.settings.EFPath;
        OpenFileRequest record = win::InitOpenFileDialog(FilterPairs({{"All files", "*.*"}}), FilePart(file), "*.*", start);
        record.title = "Select File to upload";
        record.flags = kUploadDialogFlags;
        const auto chosen = hooks_.openFile ? hooks_.openFile(hwnd_, record)
                                            : win::ShowFileDialog(hwnd_, record, win::FileDialogKind::Open);
        if (!chosen) return;
        // The chosen folder is remembered as the start folder for the next upload.
        core_.settings.EFPath = PathPart(chosen->path);
        model_.SetFileText(JoinPath(PathPart(chosen->path), FilePart(chosen->path)));
        SetText(kInetFile, model_.FileText());
        SetText(kInetPath, model_.FileText());
    }

    // Without a hook nothing opens. Afterwards the box is reread from fldMailText, so whatever the
    // hook wrote there is shown.
    void EditMailText() {
        if (!hooks_.editMailText) return;
        hooks_.editMailText(hwnd_);
        SetText(kInetMailText, core_.WorkEvent[fldMailText]);
    }

    void Ok() {
        // Enter reaches OK without the focused box being left: its check runs first.
        if (check_.Refusing()) return;
        // Enter can press OK while a box still has the focus, so that box's leave check runs here,
        // and a refusal stops OK.
        const int focused = ::GetDlgCtrlID(::GetFocus());
        if (IsEdit(focused) && !LostFocus(focused)) return;
        // A stored password this machine could not read must be retyped before a locked window can
        // be saved; the focus goes to the password box.
        if (model_.SecretMustBeRetyped(core_.password.gLocked)) {
            TellStoredSecretMustBeRetyped(core_.svc.prompt, kApplicationTitle);
            ::SetFocus(Item(kInetPassword));
            return;
        }
        const auto stored = model_.StoredParams(*core_.svc.secrets);
        // When the password cannot be protected, the dialog stays open and fldInetParams keeps its
        // old value.
        if (!stored) {
            if (core_.svc.prompt)
                core_.svc.prompt->Ask(PromptRequest{"Sorry, I can't store that password here.  The password was not changed.",
                                                    std::string(kApplicationTitle), PromptButtons::Ok,
                                                    PromptIcon::Exclamation, 0});
            return;
        }
        core_.WorkEvent[fldInetParams] = *stored;
        // written_ records whether the write-back succeeded; the dialog closes either way.
        written_ = edited_.WriteBack(core_, EditorDialog::Inet).has_value();
        Close(true);
    }

    void Close(bool ok) {
        closing_ = true;
        ::EndDialog(hwnd_, ok ? IDOK : IDCANCEL);
    }

    const InetEditorHooks& hooks_;
    InetEditorModel model_;
    EditedEvent edited_;
    win::UniqueBrush pathBrush_;
};

}  // namespace

// With the default empty hooks, the real file and folder dialogs are used and the mail text cannot
// be edited; the result is whatever Run reports.
bool ShowInetEditor(Core& core, HWND mainWindow, int eventIndex, const InetEditorHooks& hooks) {
    return InetEditorDialog(core, mainWindow, eventIndex, hooks).Run();
}

}  // namespace tavrix
