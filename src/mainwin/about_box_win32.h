#pragma once
// frmGuilt, the main program's about box: the product name, the version in
// the caption and a link to the product page.
#include <windows.h>

#include <string>
#include <string_view>

#include "version.h"

namespace tavrix {

// Settings of the build.
inline constexpr int kVersionMajor = TAVRIX_VERSION_MAJOR;
inline constexpr int kVersionMinor = TAVRIX_VERSION_MINOR;
inline constexpr int kVersionRevision = TAVRIX_VERSION_REVISION;
inline constexpr char kMakerSiteText[] = "www.tavrix.example";
inline constexpr char kProductPageUrl[] = "https://www.tavrix.example/professional/";
inline constexpr char kAboutTagline[] = "Event scheduling for Windows";

// The box's controls.
inline constexpr int kAboutLabel2 = 101;   // the product name
inline constexpr int kAboutLabel7 = 102;   // the line under it
inline constexpr int kAboutLabel5 = 103;   // the link
inline constexpr int kAboutPanel = 104;    // Panel3D2
inline constexpr int kAboutOk = IDOK;      // Command1(2)
inline constexpr UINT_PTR kAboutTimer1 = 1;

// title & " " & major & "." & minor & revision (the last two run together).
std::string AboutCaption(std::string_view title, int major, int minor, int revision);

// Only a web address may be handed to the shell's open verb.
bool IsWebAddress(std::string_view url);

// Shows the box modally over owner (centred on it).
void ShowAboutBox(HWND owner);
// The same box modeless; it destroys itself when closed. Null on failure.
HWND CreateAboutBox(HWND owner);

// Unhighlight: the link's plain look (not bold, black).
void UnhighlightAboutLink(HWND box);
// True while the link shows its highlighted look (bold, blue).
bool AboutLinkHighlighted(HWND box);

}  // namespace tavrix
