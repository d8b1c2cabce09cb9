#pragma once
// What the list print-out needs of a printer: a page measured in inches on
// which Arial text and black lines are drawn. The layout never talks to the
// printer itself, so it runs the same against a printer, a metafile or a
// recording that a test reads back.
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrix {

// The printable part of the page, in inches; positions are measured from the
// top left corner of the printable part.
struct PrintableArea {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// A surface reports every failure by throwing this. printerFault is set for
// the failures of the printer itself (none installed, offline, out of paper,
// its driver refusing a call); the rest are the program's own.
class PrintFailure : public std::runtime_error {
public:
    PrintFailure(bool printerFault, long number, const std::string& text)
        : std::runtime_error(text), printerFault(printerFault), number(number) {}
    bool printerFault;
    long number;
};

class PageSurface {
public:
    virtual ~PageSurface() = default;

    virtual void StartDocument(const std::string& name) = 0;
    virtual void StartPage() = 0;
    virtual void EndPage() = 0;
    // The document goes to the printer.
    virtual void EndDocument() = 0;
    // Drops the document, the page being drawn too; nothing reaches paper.
    virtual void AbortDocument() = 0;

    virtual PrintableArea Area() = 0;
    // Arial, black, never underlined.
    virtual void SetFont(int points, bool bold) = 0;
    virtual double TextWidth(std::string_view text) = 0;
    // The height of one line of text in the current font.
    virtual double LineHeight() = 0;
    // y is the top of the line.
    virtual void DrawText(double x, double y, std::string_view text) = 0;
    // A horizontal black line; penWidth in printer pixels.
    virtual void DrawRule(double x1, double x2, double y, int penWidth) = 0;
};

}  // namespace tavrix
