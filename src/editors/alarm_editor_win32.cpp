/*
 * Runs the "Alarm Properties" dialog as a Win32 window over AlarmEditorModel. Load creates the
 * controls, fills the font, size, style and log lists, asks the model to load the event and copies
 * the resulting view into the controls. Notifications reach Command through WM_COMMAND; it hands
 * edits and selections to the model and then refreshes what depends on them: the text box's
 * preview font and colour, the icon preview, and the enabled state of the wave controls and Test.
 * The dialog owns the preview font and icon handles so they outlive the controls' use of them. OK
 * copies the message text into the model, lets it write the event back and ends the dialog.
 */
#include "editors/alarm_editor_win32.h"

#include <commdlg.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "editors/alarm_editor_model.h"
#include "resource.h"
#include "win/code_dialog_win32.h"
#include "win/dialog_routines_win32.h"
#include "win/handles.h"

namespace tavrix {
namespace {

// Client size handed to Open; the frame box spans 6 to 460 across and the OK row ends at 276 down,
// inside these bounds.
constexpr int kClientWidth = 466;
constexpr int kClientHeight = 286;
// The icon preview draws icons at this size, in a box two pixels larger for its edge.
constexpr int kIconSize = 32;
constexpr int kButtonHeight = 22;

// The captions a focused control lights.
constexpr CaptionLight kHighlights[] = {
    {IDC_ALARM_NAME, {IDC_ALARM_NAME_CAPTION}},        {IDC_ALARM_TEXT, {IDC_ALARM_TEXT_CAPTION}},
    {IDC_ALARM_STYLE, {IDC_ALARM_STYLE_CAPTION}},       {IDC_ALARM_PLAY_SOUND, {IDC_ALARM_PLAY_SOUND}},
    {IDC_ALARM_SOUND_BROWSE, {IDC_ALARM_SOUND_FILE}},     {IDC_ALARM_SOUND_CLEAR, {IDC_ALARM_SOUND_FILE}},
};

// Case-insensitive check for a ".ico" ending; names shorter than four characters never match. For
// example "bell.Ico" gives the tail ".ICO" and true.
bool EndsWithIco(const std::string& file) {
    if (file.size() < 4) return false;
    std::string tail = file.substr(file.size() - 4);
    for (char& c : tail) c = char(::toupper(static_cast<unsigned char>(c)));
    return tail == ".ICO";
}

class AlarmEditorDialog : public EditorFrame {
public:
    AlarmEditorDialog(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks)
        : EditorFrame(core, mainWindow, eventIndex), model_(core), hooks_(hooks) {}

private:
    // A value is the message's result; std::nullopt leaves the message to the frame's default
    // handling.
    std::optional<INT_PTR> EditorMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            // FALSE keeps the dialog manager from moving the focus, since Load has already put it
            // on the name box.
            case WM_INITDIALOG: Load(); return FALSE;  // Load sets the focus
            // Only the alarm text box takes the alarm's colours; other edit boxes return FALSE and
            // keep the default ones.
            case WM_CTLCOLOREDIT:
                if (reinterpret_cast<HWND>(lp) == Item(IDC_ALARM_TEXT)) return MessageColours(reinterpret_cast<HDC>(wp));
                return FALSE;
            case WM_CTLCOLORSTATIC:
                // The wave file label is drawn on white in the colour win::CaptionColour gives it;
                // the brush is a stock object, so nothing frees it.
                if (reinterpret_cast<HWND>(lp) == Item(IDC_ALARM_SOUND_FILE)) {
                    ::SetTextColor(reinterpret_cast<HDC>(wp), win::CaptionColour(reinterpret_cast<HWND>(lp)));
                    ::SetBkColor(reinterpret_cast<HDC>(wp), RGB(255, 255, 255));
                    return reinterpret_cast<INT_PTR>(::GetStockObject(WHITE_BRUSH));
                }
                return std::nullopt;
            case WM_DRAWITEM:
                // Only the icon box is owner-drawn, so any other WM_DRAWITEM draws nothing.
                if (wp == IDC_ALARM_ICON) DrawIcon(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
                return TRUE;
            case WM_COMMAND: Command(LOWORD(wp), HIWORD(wp)); return TRUE;
            default: return std::nullopt;
        }
    }

    // ---- Load ---------------------------------------------------------------

    void Load() {
        // The window must exist before MakeControls, which creates every control as its child.
        Open({.title = "Alarm Properties",
              .width = kClientWidth,
              .height = kClientHeight,
              .offset = {.leftTwips = 100, .upTwips = 500}});
        MakeControls();
        // FillFromEvent is given a callback that loads the model and shows its view, returning
        // true when the error line is to show; the lists are already filled, so Show can select
        // entries in them.
        FillFromEvent([&] {
            const bool failed = model_.Load(eventIndex_);
            Show(model_.view());
            return failed;
        });
        // The focus is set here, which is why WM_INITDIALOG returns FALSE.
        win::FocusControl(hwnd_, Item(IDC_ALARM_NAME));
    }

    // A caption is one line, at least as wide as its text in today's fonts: a
    // wrapped one would lose its second line below its box.
    HWND Caption(const char* text, int x, int y, int w, int id) {
        return win::MakeCaption(hwnd_, {.id = id, .text = text, .x = x, .y = y, .w = w,
                                        .style = SS_LEFTNOWORDWRAP | SS_NOTIFY, .besideBox = true, .fitText = true});
    }
    HWND List(int x, int y, int w, int id, DWORD style = 0) {
        return win::MakeList(hwnd_, {.id = id, .x = x, .y = y, .w = w, .style = style});
    }
    HWND Button(const char* text, int x, int y, int w, int id, DWORD style = 0) {
        return win::MakeButton(hwnd_, {.id = id, .text = text, .x = x, .y = y, .w = w, .h = kButtonHeight,
                                       .style = BS_NOTIFY | style});
    }

    void MakeControls() {
        // The name box starts after its caption as today's fonts draw it.
        const int nameLeft = std::max(42, win::RightEdgeIn(hwnd_, Caption(" Name", 6, 6, 34, IDC_ALARM_NAME_CAPTION)) + 3);
        win::MakeTextBox(hwnd_, {.id = IDC_ALARM_NAME, .x = nameLeft, .y = 6, .w = 302 - nameLeft});

        win::MakeControl(hwnd_, "BUTTON", "", WS_VISIBLE | BS_GROUPBOX, 6, 30, 454, 216, IDC_ALARM_FRAME);
        Caption("Alarm Text", 14, 40, 100, IDC_ALARM_TEXT_CAPTION);
        win::MakeTextBox(hwnd_, {.id = IDC_ALARM_TEXT, .x = 14, .y = 60, .w = 262, .h = 146,
                                 .style = WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN});

        // Left edge of the right-hand column: style, icon and wave controls.
        constexpr int R = 286;
        Caption("Style", R, 42, 40, IDC_ALARM_STYLE_CAPTION);
        List(R + 40, 42, 126, IDC_ALARM_STYLE);
        Caption("Icon", R, 80, 40, IDC_ALARM_ICON_CAPTION);
        win::MakeControl(hwnd_, "STATIC", "", WS_VISIBLE | SS_OWNERDRAW, R + 40, 72, kIconSize + 2, kIconSize + 2,
                         IDC_ALARM_ICON, WS_EX_STATICEDGE);
        Button("Set", R + 84, 78, 38, IDC_ALARM_ICON_BROWSE);
        Button("Clear", R + 126, 78, 40, IDC_ALARM_ICON_CLEAR);
        win::MakeCheckBox(hwnd_, {.id = IDC_ALARM_PLAY_SOUND, .text = "Play wave", .x = R, .y = 116, .w = 120,
                                  .h = kButtonHeight, .style = BS_NOTIFY});
        win::MakeControl(hwnd_, "STATIC", "", WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS | SS_CENTERIMAGE, R,
                         140, 166, 20, IDC_ALARM_SOUND_FILE, WS_EX_STATICEDGE);
        Button("Set", R, 166, 52, IDC_ALARM_SOUND_BROWSE);
        Button("Test", R + 57, 166, 52, IDC_ALARM_TEST);
        Button("Clear", R + 114, 166, 52, IDC_ALARM_SOUND_CLEAR);

        Caption("Font", 14, 214, 30, IDC_ALARM_FONT_CAPTION);
        // CBS_SORT keeps the font list in alphabetical order.
        List(46, 214, 170, IDC_ALARM_FONT, CBS_SORT);
        Caption("Size", 226, 214, 26, IDC_ALARM_SIZE_CAPTION);
        List(254, 214, 48, IDC_ALARM_SIZE);
        Button("Color", 310, 213, 60, IDC_ALARM_COLOR);

        Caption("Logging level", 6, 256, 80, IDC_ALARM_LOG_CAPTION);
        List(88, 256, 80, IDC_ALARM_LOG);
        Button("OK", 300, 254, 75, IDOK, BS_DEFPUSHBUTTON);
        Button("Cancel", 385, 254, 75, IDCANCEL);

        // The style list is filled in caption order; the model maps positions to the stored codes.
        FillFonts();
        win::FillCombo(Item(IDC_ALARM_SIZE), kAlarmFontSizes);
        win::FillCombo(Item(IDC_ALARM_STYLE), kAlarmStyleCaptions);
        win::FillCombo(Item(IDC_ALARM_LOG), kLogLevels);
    }

    void FillFonts() {
        // The set drops families reported more than once, for instance once per character set, and
        // hands them to FillCombo in sorted order.
        std::set<std::string> names;
        LOGFONTA lf{};
        lf.lfCharSet = DEFAULT_CHARSET;
        const win::WindowDc screen(nullptr);
        ::EnumFontFamiliesExA(
            screen.get(), &lf,
            [](const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM lp) -> int {
                // Faces beginning with '@' are the vertical-writing variants and are left out;
                // returning 1 keeps the enumeration going.
                if (font->lfFaceName[0] != '@') reinterpret_cast<std::set<std::string>*>(lp)->insert(font->lfFaceName);
                return 1;
            },
            reinterpret_cast<LPARAM>(&names), 0);
        win::FillCombo(Item(IDC_ALARM_FONT), names);
    }

    void Show(const AlarmEditorView& v) {
        win::SetControlText(Item(IDC_ALARM_NAME), v.frame.name);
        win::SetControlText(Item(IDC_ALARM_TEXT), v.message);
        ApplyPreviewFont();
        // The preview font is applied before the font list is selected; the selection only
        // reflects the model and does not change the font.
        SelectFont(v.look.fontName);
        win::SelectEntry(Item(IDC_ALARM_SIZE), v.size);
        win::SetControlText(Item(IDC_ALARM_SOUND_FILE), v.waveFile);
        // The check state is set before UpdateWaveControls, which reads it back from the control.
        win::SetChecked(Item(IDC_ALARM_PLAY_SOUND), v.waveOn);
        UpdateWaveControls();
        UpdateTest();
        win::SelectEntry(Item(IDC_ALARM_STYLE), v.style);
        win::SelectEntry(Item(IDC_ALARM_LOG), v.frame.logLevel);
    }

    // Exact comparison: the list's own search ignores case.
    void SelectFont(const std::string& name) {
        HWND combo = Item(IDC_ALARM_FONT);
        // Entries longer than LF_FACESIZE are skipped so CB_GETLBTEXT cannot write past the
        // buffer.
        const int count = int(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char entry[LF_FACESIZE + 1] = {};
            if (::SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(i), 0) > LF_FACESIZE) continue;
            ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(entry));
            if (name == entry) return win::SelectEntry(combo, i);
        }
        // A name that matches no entry exactly, such as a font not installed here, leaves the list
        // with no selection.
        win::SelectEntry(combo, std::nullopt);
    }

    // The icon preview is loaded on the dialog's first activation rather than in Load.
    void FirstActivated() override { ReloadIcon(); }

    void UpdateWaveControls() {
        // The file label and its Set and Clear buttons follow the check box; Test is enabled
        // separately by UpdateTest.
        const BOOL on = win::IsChecked(Item(IDC_ALARM_PLAY_SOUND));
        for (int id : {IDC_ALARM_SOUND_FILE, IDC_ALARM_SOUND_BROWSE, IDC_ALARM_SOUND_CLEAR}) ::EnableWindow(Item(id), on);
    }
    void UpdateTest() { ::EnableWindow(Item(IDC_ALARM_TEST), model_.TestEnabled()); }

    // ---- The preview ------------------------------------------------------------

    void ApplyPreviewFont() {
        // Point size to pixels, made negative to request character height; size 12 at 96 pixels
        // per inch gives -MulDiv(12, 96, 72) = -16.
        const int height = -::MulDiv(model_.PreviewSize(), ::GetDeviceCaps(win::WindowDc(hwnd_).get(), LOGPIXELSY), 72);
        win::UniqueFont font(::CreateFontA(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                           model_.PreviewFont().c_str()));
        // If creation fails, the box and previewFont_ keep the previous font.
        if (!font) return;
        ::SendMessageA(Item(IDC_ALARM_TEXT), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
        // The old font is released only here, after the box has switched to the new one.
        previewFont_ = std::move(font);
    }

    INT_PTR MessageColours(HDC dc) {
        // The stored colour decodes to either a system colour index or an RGB value; the
        // background is always the window colour.
        const AlarmColour colour = DecodeAlarmColour(model_.look().colour);
        ::SetTextColor(dc, colour.system ? ::GetSysColor(colour.systemIndex) : COLORREF(colour.rgb));
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_WINDOW));
    }

    void ReloadIcon() {
        // Resetting first leaves the box empty when the file is gone or cleared.
        icon_.reset();
        if (const auto path = model_.IconPath()) {
            if (EndsWithIco(model_.look().iconFile)) {
                icon_.reset(static_cast<HICON>(
                    ::LoadImageA(nullptr, path->c_str(), IMAGE_ICON, kIconSize, kIconSize, LR_LOADFROMFILE)));
            } else {
                // Other files give their first icon, the large one if present, else the small;
                // both go into UniqueIcon so the one not kept is freed when the block ends.
                HICON large = nullptr, small = nullptr;
                ::ExtractIconExA(path->c_str(), 0, &large, &small, 1);
                win::UniqueIcon big(large), little(small);
                icon_ = big ? std::move(big) : std::move(little);
            }
        }
        ::InvalidateRect(Item(IDC_ALARM_ICON), nullptr, TRUE);
    }

    void DrawIcon(const DRAWITEMSTRUCT& item) {
        ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
        if (icon_) ::DrawIconEx(item.hDC, 0, 0, icon_.get(), kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    }

    // ---- Events -------------------------------------------------------------

    void Focus(int id, bool on) override {
        LightCaptions(kHighlights, id, on);
    }

    // Edit boxes and lists are handled first; captions, the file label and the icon box return
    // with nothing done; everything else is treated as a button.
    void Command(int id, int code) {
        switch (id) {
            case IDC_ALARM_NAME:
            case IDC_ALARM_TEXT:
                if (code == EN_SETFOCUS || code == EN_KILLFOCUS) Focus(id, code == EN_SETFOCUS);
                else if (code == EN_CHANGE && !quiet_) {
                    const std::string text = win::ControlText(Item(id));
                    if (id == IDC_ALARM_NAME) model_.NameChanged(text);
                    else model_.MessageChanged(text);
                }
                return;
            case IDC_ALARM_FONT:
            case IDC_ALARM_LOG:
            case IDC_ALARM_SIZE:
            case IDC_ALARM_STYLE:
                if (code == CBN_SETFOCUS || code == CBN_KILLFOCUS) Focus(id, code == CBN_SETFOCUS);
                else if (code == CBN_SELCHANGE) Chosen(id);
                return;
            case IDC_ALARM_NAME_CAPTION:
            case IDC_ALARM_TEXT_CAPTION:
            case IDC_ALARM_STYLE_CAPTION:
            case IDC_ALARM_ICON_CAPTION:
            case IDC_ALARM_FONT_CAPTION:
            case IDC_ALARM_SIZE_CAPTION:
            case IDC_ALARM_LOG_CAPTION:
            case IDC_ALARM_SOUND_FILE:
            case IDC_ALARM_ICON: return;
            default: break;
        }
        // Buttons light their captions on focus like the other controls; only clicks go further.
        if (code == BN_SETFOCUS || code == BN_KILLFOCUS) return Focus(id, code == BN_SETFOCUS);
        if (code != BN_CLICKED) return;
        switch (id) {
            case IDC_ALARM_PLAY_SOUND:
                // The model gets the new state first, then the file controls are enabled or
                // disabled to match.
                model_.WaveOnClicked(win::IsChecked(Item(id)));
                UpdateWaveControls();
                break;
            case IDC_ALARM_SOUND_BROWSE: PickWave(); break;
            case IDC_ALARM_SOUND_CLEAR:
                model_.WaveCleared();
                win::SetControlText(Item(IDC_ALARM_SOUND_FILE), "");
                ::EnableWindow(Item(IDC_ALARM_TEST), FALSE);
                break;
            case IDC_ALARM_ICON_BROWSE: PickIcon(); break;
            case IDC_ALARM_ICON_CLEAR:
                model_.IconCleared();
                ReloadIcon();
                break;
            case IDC_ALARM_TEST: Test(); break;
            case IDC_ALARM_COLOR: PickColour(); break;
            case IDOK:
                // A multi-line box does not report text set from outside.
                model_.MessageChanged(win::ControlText(Item(IDC_ALARM_TEXT)));
                // written_ records whether the model wrote the event back; the dialog ends with
                // IDOK either way.
                written_ = model_.Ok().has_value();
                ::EndDialog(hwnd_, IDOK);
                break;
            case IDCANCEL: ::EndDialog(hwnd_, IDCANCEL); break;
            default: break;
        }
    }

    void Chosen(int id) {
        const int index = win::SelectedEntry(Item(id));
        // A negative index means nothing is selected, and nothing is stored.
        if (index < 0) return;
        switch (id) {
            case IDC_ALARM_STYLE: model_.StyleChosen(index); break;
            case IDC_ALARM_LOG: model_.LogLevelChosen(index); break;
            case IDC_ALARM_FONT: {
                char name[LF_FACESIZE + 1] = {};
                if (::SendMessageA(Item(id), CB_GETLBTEXTLEN, WPARAM(index), 0) > LF_FACESIZE) break;
                ::SendMessageA(Item(id), CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(name));
                model_.FontChosen(name);
                // Applied after FontChosen, because PreviewFont reads the name from the model.
                ApplyPreviewFont();
                break;
            }
            case IDC_ALARM_SIZE:
                // The font is only rebuilt when the model reports a different size.
                if (model_.SizeChosen(index)) ApplyPreviewFont();
                break;
            default: break;
        }
    }

    void PickWave() {
        // No result means the picker was cancelled, and the model is left as it was.
        const auto chosen = ShowFilePicker(hwnd_, model_.WavePick(), hooks_);
        if (!chosen) return;
        model_.WavePicked(*chosen);
        win::SetControlText(Item(IDC_ALARM_SOUND_FILE), model_.view().waveFile);
        ::EnableWindow(Item(IDC_ALARM_TEST), TRUE);
    }

    void PickIcon() {
        const auto chosen = ShowFilePicker(hwnd_, model_.IconPick(), hooks_);
        if (!chosen) return;
        model_.IconPicked(*chosen);
        ReloadIcon();
    }

    void Test() {
        // TestPath gives no file when it does not exist, so nothing plays.
        const auto path = model_.TestPath();
        if (!path) return;
        // A playSound hook replaces sndPlaySound; SND_ASYNC returns at once and SND_NODEFAULT
        // plays nothing when the file cannot be played.
        if (hooks_.playSound) hooks_.playSound(*path);
        else ::sndPlaySoundA(path->c_str(), SND_ASYNC | SND_NODEFAULT);
    }

    void PickColour() {
        long colour = model_.look().colour;
        // A pickColor hook replaces the common colour dialog; either way a cancel leaves the
        // colour untouched.
        if (hooks_.pickColor) {
            const auto chosen = hooks_.pickColor(hwnd_, colour);
            if (!chosen) return;
            colour = *chosen;
        } else if (!win::PickColor(hwnd_, colour, CC_RGBINIT | CC_FULLOPEN | CC_PREVENTFULLOPEN,
                                   core_.settings.cColor)) {
            return;
        }
        // The text box is repainted only when the colour changed, so MessageColours runs with the
        // new value.
        if (model_.ColourChosen(colour)) ::InvalidateRect(Item(IDC_ALARM_TEXT), nullptr, TRUE);
    }

    AlarmEditorModel model_;
    // A reference: the caller's EditorHooks must outlive the dialog, which ShowAlarmEditor's
    // default argument does since it lasts until Run returns.
    const EditorHooks& hooks_;
    win::UniqueFont previewFont_;
    win::UniqueIcon icon_;
};

}  // namespace

bool ShowAlarmEditor(Core& core, HWND mainWindow, int eventIndex, const EditorHooks& hooks) {
    return AlarmEditorDialog(core, mainWindow, eventIndex, hooks).Run();
}

}  // namespace tavrix
