/*
 * Builds the toolbar from seven self-painted child windows of the strip window, all sharing one
 * Strip that holds the ToolbarModel. Each image window keeps its own shared_ptr copy in its user
 * data, so the Strip outlives any single window. Mouse messages change the model through Change,
 * which repaints only the images whose look changed. A left press and release inside an image runs
 * Click, which asks the lock and posts the image's command to the target window. ClearToolbar and
 * ToolbarImageLook find the Strip through an image's user data by control ID.
 */
#include "mainwin/toolbar_win32.h"

#include <array>
#include <functional>
#include <memory>

#include "core/wait_seconds.h"
#include "mainwin/toolbar_model.h"
#include "win/handles.h"

namespace tavrix {
namespace {

constexpr char kImageClass[] = "TavrixToolbarImage";

struct Strip {
    Strip(Core& c, HWND t, COLORREF b) : core(c), target(t), back(b) {}
    Core& core;
    // The window that receives the posted WM_COMMAND.
    HWND target;
    COLORREF back;
    ToolbarModel model;
    std::array<HWND, kToolbarImageCount> images{};
    // Per image, whether the wait cursor should show; WM_SETCURSOR reads it.
    std::array<bool, kToolbarImageCount> waiting{};
};
using StripRef = std::shared_ptr<Strip>;

// Each image holds a reference, so the strip lives until its last image is gone.
StripRef StripOf(HWND image) {
    auto* ref = reinterpret_cast<StripRef*>(::GetWindowLongPtrA(image, GWLP_USERDATA));
    // Returns a new reference, or null when the window holds none.
    return ref ? *ref : nullptr;
}

// Image windows carry IDs kToolbarImageIdBase plus their index.
int ImageIndex(HWND image) { return ::GetDlgCtrlID(image) - kToolbarImageIdBase; }

// Runs a change of the model and repaints the images whose look it changed.
void Change(Strip& strip, const std::function<void(ToolbarModel&)>& change) {
    // Snapshot of every look, so only changed images are invalidated afterwards.
    std::array<FrameStyle, kToolbarImageCount> before{};
    for (int i = 0; i < kToolbarImageCount; ++i) before[std::size_t(i)] = strip.model.Look(i);
    change(strip.model);
    for (int i = 0; i < kToolbarImageCount; ++i)
        if (strip.model.Look(i) != before[std::size_t(i)] && strip.images[std::size_t(i)])
            ::InvalidateRect(strip.images[std::size_t(i)], nullptr, FALSE);
}

// The pictures, drawn on a 16-unit grid inside the frame.
class Glyph {
public:
    Glyph(HDC dc, const RECT& box) : dc_(dc), box_(box) {}
    // Maps grid units 0 to 16 across the box with integer division; a 20-pixel-wide box puts unit
    // 8 at left+10.
    int X(int u) const { return int(box_.left + (box_.right - box_.left) * u / 16); }
    int Y(int u) const { return int(box_.top + (box_.bottom - box_.top) * u / 16); }
    void Box(int l, int t, int r, int b, COLORREF fill, COLORREF edge) {
        win::UniqueBrush brush(::CreateSolidBrush(fill));
        win::UniquePen pen(::CreatePen(PS_SOLID, 1, edge));
        HGDIOBJ oldBrush = ::SelectObject(dc_, brush.get());
        HGDIOBJ oldPen = ::SelectObject(dc_, pen.get());
        ::Rectangle(dc_, X(l), Y(t), X(r), Y(b));
        ::SelectObject(dc_, oldPen);
        ::SelectObject(dc_, oldBrush);
    }
    void Stroke(int x1, int y1, int x2, int y2, COLORREF colour, int width) {
        win::UniquePen pen(::CreatePen(PS_SOLID, width, colour));
        HGDIOBJ old = ::SelectObject(dc_, pen.get());
        ::MoveToEx(dc_, X(x1), Y(y1), nullptr);
        ::LineTo(dc_, X(x2), Y(y2));
        ::SelectObject(dc_, old);
    }
    void Mark(const char* text, COLORREF colour) {
        LOGFONTA lf{};
        // A negative height asks for a character height equal to the box height.
        lf.lfHeight = -(box_.bottom - box_.top);
        lf.lfWeight = FW_BOLD;
        lstrcpyA(lf.lfFaceName, "Arial");
        win::UniqueFont font(::CreateFontIndirectA(&lf));
        HGDIOBJ old = ::SelectObject(dc_, font.get());
        ::SetBkMode(dc_, TRANSPARENT);
        ::SetTextColor(dc_, colour);
        RECT r = box_;
        ::DrawTextA(dc_, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::SelectObject(dc_, old);
    }

private:
    HDC dc_;
    RECT box_;
};

void DrawPicture(HDC dc, const RECT& box, int image) {
    Glyph g(dc, box);
    constexpr COLORREF black = 0x000000, white = 0xFFFFFF;
    // The cases follow ToolbarImageCommand's order; default serves image 6.
    switch (image) {
        case 0:  // open
            g.Box(1, 4, 15, 14, 0x00C0FF, 0x004080);
            g.Box(1, 3, 7, 5, 0x00C0FF, 0x004080);
            break;
        case 1:  // save
            g.Box(2, 2, 14, 14, 0x804000, black);
            g.Box(4, 2, 12, 7, white, black);
            g.Box(5, 10, 11, 14, 0xC0C0C0, black);
            break;
        case 2:  // copy
            g.Box(2, 2, 10, 11, white, black);
            g.Box(6, 5, 14, 14, white, black);
            break;
        case 3:  // paste
            g.Box(2, 3, 13, 15, 0x2060A0, black);
            g.Box(5, 1, 10, 4, 0xC0C0C0, black);
            g.Box(6, 6, 15, 15, white, black);
            break;
        case 4:  // remove
            g.Stroke(3, 3, 13, 13, 0x0000C0, 3);
            g.Stroke(13, 3, 3, 13, 0x0000C0, 3);
            break;
        case 5:  // help overview
            g.Mark("?", 0xC00000);
            break;
        default:  // new
            g.Box(3, 1, 13, 15, white, black);
            g.Stroke(10, 1, 13, 4, black, 1);
            break;
    }
}

void PaintImage(HWND hwnd, Strip& strip, int image) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    RECT client;
    ::GetClientRect(hwnd, &client);
    win::UniqueBrush back(::CreateSolidBrush(strip.back));
    ::FillRect(dc, &client, back.get());
    // The picture is inset 2 pixels so the 1-pixel frame ring never overlaps it.
    RECT inner{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
    DrawPicture(dc, inner, image);
    const FrameColours colours = FrameColoursOf(strip.model.Look(image), strip.back);
    // The window covers the frame exactly, so the frame is its outer ring.
    const BarRect ring{0, 0, client.right - 1, client.bottom - 1};
    win::UniquePen light(::CreatePen(PS_SOLID, 1, colours.light));
    win::UniquePen dark(::CreatePen(PS_SOLID, 1, colours.dark));
    HGDIOBJ old = ::SelectObject(dc, light.get());
    for (const BarLine& line : BorderLines(ring, 1)) {
        ::SelectObject(dc, line.light ? light.get() : dark.get());
        ::MoveToEx(dc, int(line.x1), int(line.y1), nullptr);
        ::LineTo(dc, int(line.x2), int(line.y2));
    }
    ::SelectObject(dc, old);
    ::EndPaint(hwnd, &ps);
}

void SetWaiting(Strip& strip, int image, bool waiting) {
    strip.waiting[std::size_t(image)] = waiting;
    ::SetCursor(::LoadCursor(nullptr, waiting ? IDC_WAIT : IDC_ARROW));
}

void Click(const StripRef& strip, int image) {
    SetWaiting(*strip, image, true);
    // Passes 0.05 seconds and the pump to WaitSeconds only when a pump exists; the lock is checked
    // after this, so its state at that moment decides.
    if (strip->core.svc.pump) WaitSeconds(strip->core, *strip->core.svc.pump, 0.05);
    if (!ToolbarImageAllowed(strip->core, image)) {
        SetWaiting(*strip, image, false);
        return;
    }
    ::PostMessageA(strip->target, WM_COMMAND, MAKEWPARAM(ToolbarImageCommand(image), 0), 0);
    // Flattens every image, the clicked one included.
    Change(*strip, [](ToolbarModel& m) { m.Clear(-1); });
    SetWaiting(*strip, image, false);
}

LRESULT CALLBACK ImageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* ref = static_cast<StripRef*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new StripRef(*ref)));
    } else if (msg == WM_NCDESTROY) {
        delete reinterpret_cast<StripRef*>(::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0));
        return ::DefWindowProcA(hwnd, msg, wp, lp);
    }
    // Held across the handler: a wait inside it pumps, and the strip may go.
    const StripRef strip = StripOf(hwnd);
    const int image = ImageIndex(hwnd);
    // Default handling for messages before WM_NCCREATE and for windows whose ID is out of range.
    if (!strip || image < 0 || image >= kToolbarImageCount) return ::DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_PAINT: PaintImage(hwnd, *strip, image); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_MOUSEMOVE: Change(*strip, [image](ToolbarModel& m) { m.PointerMoved(image); }); return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            const bool allowed = ToolbarImageAllowed(strip->core, image);
            Change(*strip, [image, allowed](ToolbarModel& m) { m.Pressed(image, allowed); });
            // Only the left button captures, so a right press sinks the image but never leads to a
            // click.
            if (msg == WM_LBUTTONDOWN) ::SetCapture(hwnd);
            return 0;
        }
        case WM_LBUTTONUP: {
            // A release without this window's capture did not start as a press here and is
            // ignored.
            if (::GetCapture() != hwnd) return 0;
            ::ReleaseCapture();
            RECT client;
            ::GetClientRect(hwnd, &client);
            // Signed values, because under capture the pointer can be left of or above the window.
            const POINT at{short(LOWORD(lp)), short(HIWORD(lp))};
            if (::PtInRect(&client, at)) Click(strip, image);
            return 0;
        }
        case WM_SETCURSOR:
            ::SetCursor(::LoadCursor(nullptr, strip->waiting[std::size_t(image)] ? IDC_WAIT : IDC_ARROW));
            // TRUE stops the default handler from setting the class cursor again.
            return TRUE;
        default: return ::DefWindowProcA(hwnd, msg, wp, lp);
    }
}

bool RegisterImageClass(HINSTANCE instance) {
    WNDCLASSEXA wc{};
    // An already registered class counts as success.
    if (::GetClassInfoExA(instance, kImageClass, &wc)) return true;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ImageProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kImageClass;
    return ::RegisterClassExA(&wc) != 0;
}

}  // namespace

bool CreateToolbar(Core& core, HWND picBar, HWND commandTarget, COLORREF background) {
    if (!::IsWindow(picBar)) return false;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrA(picBar, GWLP_HINSTANCE));
    if (!RegisterImageClass(instance)) return false;
    // The strip's own paint must not cover its images.
    ::SetWindowLongPtrA(picBar, GWL_STYLE, ::GetWindowLongPtrA(picBar, GWL_STYLE) | WS_CLIPCHILDREN);
    auto strip = std::make_shared<Strip>(core, commandTarget, background);
    for (int i = 0; i < kToolbarImageCount; ++i) {
        // gPixelScaleX serves as twips per pixel, and margin 1 makes each window cover its frame
        // ring.
        const BarRect r = ButtonFrameRect(i, core.system.gPixelScaleX, 1);
        HWND image = ::CreateWindowExA(0, kImageClass, "", WS_CHILD | WS_VISIBLE, int(r.left), int(r.top),
                                       int(r.right - r.left + 1), int(r.bottom - r.top + 1), picBar,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(kToolbarImageIdBase + i)),
                                       instance, &strip);
        if (!image) {
            // Destroying the windows already made drops their references, and the Strip is freed
            // with the last one.
            for (HWND made : strip->images)
                if (made) ::DestroyWindow(made);
            return false;
        }
        strip->images[std::size_t(i)] = image;
    }
    return true;
}

void ClearToolbar(HWND picBar, int exclude) {
    // Every image holds the same Strip, so the first image's copy is enough; without it nothing
    // happens.
    const StripRef strip = StripOf(::GetDlgItem(picBar, kToolbarImageIdBase));
    if (strip) Change(*strip, [exclude](ToolbarModel& m) { m.Clear(exclude); });
}

int ToolbarImageLook(HWND picBar, int image) {
    if (image < 0 || image >= kToolbarImageCount) return -1;
    const StripRef strip = StripOf(::GetDlgItem(picBar, kToolbarImageIdBase + image));
    // Gives the FrameStyle value (0, 1 or 3), or -1 when the image is out of range or has no
    // strip.
    return strip ? int(strip->model.Look(image)) : -1;
}

}  // namespace tavrix
