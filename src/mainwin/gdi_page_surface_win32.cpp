/*
 * Draws pages through GDI on either the default printer or a run of enhanced metafiles, both
 * behind PageDevice. GdiPageSurface takes its inch-to-pixel scale once from the device's reference
 * context. It turns inch coordinates into device pixels with Pixels, and measures text on the open
 * page or, between pages, on the reference context. Calls go StartDocument, then StartPage/EndPage
 * pairs, then EndDocument or AbortDocument, and drawing with no page open throws. A failing GDI
 * call becomes a PrintFailure carrying GetLastError's code through PrinterFault.
 */
#include "mainwin/gdi_page_surface_win32.h"

#include <winspool.h>

#include <cmath>
#include <utility>

#include "core/error_model.h"

namespace tavrix {
namespace {

// GetLastError is read before the message is built, since building it could change the code. It
// throws PrintFailure with the flag true, the code and a text such as "StartDoc failed (5)".
[[noreturn]] void PrinterFault(const char* what) {
    const DWORD code = ::GetLastError();
    throw PrintFailure(true, long(code), std::string(what) + " failed (" + std::to_string(code) + ")");
}

// The font (or pen) is in the device context only for one call, so a page
// context that comes and goes never holds ours at its end.
class Selected {
public:
    // A null object selects nothing and so restores nothing; otherwise the object SelectObject
    // displaced is put back by the destructor.
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? ::SelectObject(dc, object) : nullptr) {}
    ~Selected() {
        if (old_) ::SelectObject(dc_, old_);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// One printer context, owned by dc_, serves both as the reference context and as every page's
// context; StartPage hands back the same handle each time.
class DefaultPrinter : public PageDevice {
public:
    explicit DefaultPrinter(win::UniqueCreatedDc dc) : dc_(std::move(dc)) {}
    HDC Reference() override { return dc_.get(); }
    // Printable size in inches is printable pixels over pixels per inch: 4800 by 6600 pixels at
    // 600 dpi gives 8 by 11 inches. The dpi check comes before the division.
    PrintableArea Area() override {
        const double dpiX = ::GetDeviceCaps(dc_.get(), LOGPIXELSX);
        const double dpiY = ::GetDeviceCaps(dc_.get(), LOGPIXELSY);
        if (dpiX <= 0 || dpiY <= 0) PrinterFault("GetDeviceCaps");
        return {0, 0, ::GetDeviceCaps(dc_.get(), HORZRES) / dpiX, ::GetDeviceCaps(dc_.get(), VERTRES) / dpiY};
    }
    void StartDocument(const std::string& name) override {
        DOCINFOA doc{};
        doc.cbSize = sizeof doc;
        doc.lpszDocName = name.c_str();
        if (::StartDocA(dc_.get(), &doc) <= 0) PrinterFault("StartDoc");
    }
    HDC StartPage() override {
        if (::StartPage(dc_.get()) <= 0) PrinterFault("StartPage");
        return dc_.get();
    }
    void EndPage() override {
        if (::EndPage(dc_.get()) <= 0) PrinterFault("EndPage");
    }
    void EndDocument() override {
        if (::EndDoc(dc_.get()) <= 0) PrinterFault("EndDoc");
    }
    // Its result is not checked, so aborting never throws.
    void AbortDocument() override { ::AbortDoc(dc_.get()); }

private:
    win::UniqueCreatedDc dc_;
};

// Rounds to the nearest pixel: 1.25 in at 96 dpi is 120, and 0.01 in at 96 dpi is 0.96, which
// rounds to 1.
int Pixels(double inches, int dpi) { return int(std::lround(inches * dpi)); }

}  // namespace

// The first call, with no buffer, only reports the needed size in characters, terminator included;
// a size still 0 means there is no default printer.
std::unique_ptr<PageDevice> OpenDefaultPrinter() {
    DWORD size = 0;
    ::GetDefaultPrinterA(nullptr, &size);
    if (size == 0) PrinterFault("GetDefaultPrinter");
    std::string name(size, '\0');
    if (!::GetDefaultPrinterA(name.data(), &size)) PrinterFault("GetDefaultPrinter");
    // Cuts the string at its first null, so the counted terminator is not part of the name passed
    // to CreateDC.
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    win::UniqueCreatedDc dc(::CreateDCA("WINSPOOL", name.c_str(), nullptr, nullptr));
    if (!dc) PrinterFault("CreateDC");
    return std::make_unique<DefaultPrinter>(std::move(dc));
}

MetafilePages::MetafilePages() = default;

// A page still being recorded is closed to get its handle and then deleted; finished pages in
// pages_ belong to this object and are deleted too.
MetafilePages::~MetafilePages() {
    if (page_) ::DeleteEnhMetaFile(::CloseEnhMetaFile(page_));
    for (HENHMETAFILE page : pages_) ::DeleteEnhMetaFile(page);
}

// Each page is a new metafile referenced to the screen context, so its units follow the screen's
// resolution; page_ holds the recording context until EndPage.
HDC MetafilePages::StartPage() {
    const RECT frame{0, 0, 21590, 27940};  // letter, in 0.01 mm
    page_ = ::CreateEnhMetaFileA(screen_.get(), nullptr, &frame, nullptr);
    if (!page_) PrinterFault("CreateEnhMetaFile");
    return page_;
}

// page_ is cleared before the failure check, so the destructor never closes this context a second
// time.
void MetafilePages::EndPage() {
    HENHMETAFILE page = ::CloseEnhMetaFile(page_);
    page_ = nullptr;
    if (!page) PrinterFault("CloseEnhMetaFile");
    pages_.push_back(page);
}

// Drops only the page being recorded; pages already finished stay in pages_, and aborted() is true
// afterwards.
void MetafilePages::AbortDocument() {
    if (page_) ::DeleteEnhMetaFile(::CloseEnhMetaFile(page_));
    page_ = nullptr;
    aborted_ = true;
}

// The scale comes from the reference context, not from a page context, so measuring between pages
// and drawing on pages use one dpi.
GdiPageSurface::GdiPageSurface(PageDevice& device) : device_(device) {
    dpiX_ = ::GetDeviceCaps(device_.Reference(), LOGPIXELSX);
    dpiY_ = ::GetDeviceCaps(device_.Reference(), LOGPIXELSY);
    if (dpiX_ <= 0 || dpiY_ <= 0) PrinterFault("GetDeviceCaps");
}

// Delegates with *device first, then owned_ takes the pointer; device_ refers to the object owned_
// keeps alive.
GdiPageSurface::GdiPageSurface(std::unique_ptr<PageDevice> device) : GdiPageSurface(*device) {
    owned_ = std::move(device);
}

GdiPageSurface::~GdiPageSurface() = default;

void GdiPageSurface::StartDocument(const std::string& name) { device_.StartDocument(name); }

// These settings are applied on every page because StartPage may return a fresh context, a new
// metafile for each page.
void GdiPageSurface::StartPage() {
    page_ = device_.StartPage();
    ::SetBkMode(page_, TRANSPARENT);
    ::SetTextColor(page_, RGB(0, 0, 0));
    ::SetTextAlign(page_, TA_TOP | TA_LEFT | TA_NOUPDATECP);
}

// page_ is dropped before EndPage, so Current falls back to the reference context even when
// EndPage throws.
void GdiPageSurface::EndPage() {
    page_ = nullptr;
    device_.EndPage();
}

void GdiPageSurface::EndDocument() { device_.EndDocument(); }

void GdiPageSurface::AbortDocument() {
    page_ = nullptr;
    device_.AbortDocument();
}

PrintableArea GdiPageSurface::Area() { return device_.Area(); }

// A negative height asks for character height; points become pixels with MulDiv rounding, so 10 pt
// at 600 dpi gives -83 (6000/72 = 83.3). font_ is replaced only once the new font exists, so a
// failure keeps the old one.
void GdiPageSurface::SetFont(int points, bool bold) {
    win::UniqueFont font(::CreateFontA(-::MulDiv(points, dpiY_, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                                       FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                                       DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial"));
    if (!font) PrinterFault("CreateFont");
    font_ = std::move(font);
}

// Measures on Current() with the font selected only for this call; empty text skips the call and
// gives 0. Pixels go back to inches through dpiX_.
double GdiPageSurface::TextWidth(std::string_view text) {
    HDC dc = Current();
    Selected font(dc, font_.get());
    SIZE size{};
    if (!text.empty() && !::GetTextExtentPoint32A(dc, text.data(), int(text.size()), &size))
        PrinterFault("GetTextExtentPoint32");
    return double(size.cx) / dpiX_;
}

// Glyph height plus external leading, in inches: 100 + 10 pixels at 600 dpi gives about 0.183 in.
double GdiPageSurface::LineHeight() {
    HDC dc = Current();
    Selected font(dc, font_.get());
    TEXTMETRICA tm{};
    if (!::GetTextMetricsA(dc, &tm)) PrinterFault("GetTextMetrics");
    return double(tm.tmHeight + tm.tmExternalLeading) / dpiY_;
}

// Drawing needs an open page; without one this throws PrintFailure with its flag false and
// kErrInvalidCall.
void GdiPageSurface::DrawText(double x, double y, std::string_view text) {
    if (!page_) throw PrintFailure(false, kErrInvalidCall, DescriptionOf(kErrInvalidCall));
    Selected font(page_, font_.get());
    if (!::TextOutA(page_, Pixels(x, dpiX_), Pixels(y, dpiY_), text.data(), int(text.size())))
        PrinterFault("TextOut");
}

// The pen width is in device pixels while the coordinates are inches. Selected is declared after
// pen, so it deselects the pen before the pen's handle is destroyed.
void GdiPageSurface::DrawRule(double x1, double x2, double y, int penWidth) {
    if (!page_) throw PrintFailure(false, kErrInvalidCall, DescriptionOf(kErrInvalidCall));
    const win::UniquePen pen(::CreatePen(PS_SOLID, penWidth, RGB(0, 0, 0)));
    if (!pen) PrinterFault("CreatePen");
    Selected selected(page_, pen.get());
    ::MoveToEx(page_, Pixels(x1, dpiX_), Pixels(y, dpiY_), nullptr);
    ::LineTo(page_, Pixels(x2, dpiX_), Pixels(y, dpiY_));
}

}  // namespace tavrix
