#pragma once
// The page surface on a GDI device: the default printer, or enhanced
// metafiles (one a page) that can be played onto a bitmap to look at.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "mainwin/page_surface.h"
#include "win/handles.h"

namespace tavrix {

// Where the pages go. Every call that fails throws PrintFailure.
class PageDevice {
public:
    virtual ~PageDevice() = default;
    // Measures text between pages and sets the scale: its pixels per inch.
    virtual HDC Reference() = 0;
    virtual PrintableArea Area() = 0;
    virtual void StartDocument(const std::string& name) = 0;
    // The device context to draw the new page on.
    virtual HDC StartPage() = 0;
    virtual void EndPage() = 0;
    virtual void EndDocument() = 0;
    virtual void AbortDocument() = 0;
};

// The system's default printer; throws PrintFailure (a printer fault) when
// there is none or it cannot be opened. The printer is let go with the object.
std::unique_ptr<PageDevice> OpenDefaultPrinter();

// Letter pages (8.5 x 11 in, all printable) recorded as metafiles on the
// screen's resolution; pages() holds them once the document has ended.
class MetafilePages : public PageDevice {
public:
    MetafilePages();
    ~MetafilePages() override;
    HDC Reference() override { return screen_.get(); }
    PrintableArea Area() override { return {0, 0, 8.5, 11.0}; }
    void StartDocument(const std::string&) override {}
    HDC StartPage() override;
    void EndPage() override;
    void EndDocument() override {}
    void AbortDocument() override;
    // Owned by this object.
    const std::vector<HENHMETAFILE>& pages() const { return pages_; }
    bool aborted() const { return aborted_; }

private:
    win::WindowDc screen_{nullptr};
    HDC page_ = nullptr;
    std::vector<HENHMETAFILE> pages_;
    bool aborted_ = false;
};

class GdiPageSurface : public PageSurface {
public:
    // The device stays the caller's (it may outlive the surface to be read).
    explicit GdiPageSurface(PageDevice& device);
    // Owns the device: the printer is let go with the surface.
    explicit GdiPageSurface(std::unique_ptr<PageDevice> device);
    ~GdiPageSurface() override;

    void StartDocument(const std::string& name) override;
    void StartPage() override;
    void EndPage() override;
    void EndDocument() override;
    void AbortDocument() override;
    PrintableArea Area() override;
    void SetFont(int points, bool bold) override;
    double TextWidth(std::string_view text) override;
    double LineHeight() override;
    void DrawText(double x, double y, std::string_view text) override;
    void DrawRule(double x1, double x2, double y, int penWidth) override;

private:
    HDC Current() const { return page_ ? page_ : device_.Reference(); }

    std::unique_ptr<PageDevice> owned_;
    PageDevice& device_;
    HDC page_ = nullptr;
    win::UniqueFont font_;
    int dpiX_ = 96;
    int dpiY_ = 96;
};

}  // namespace tavrix
