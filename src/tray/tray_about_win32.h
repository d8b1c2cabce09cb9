#pragma once
// frmAbout of the tray program: the runner's name, whether it is controlled
// as a service, a line about it and the maker's web page.
#include <windows.h>

#include <string>

namespace tavrix {

// The maker's web page: the installation's choice, shown and opened.
inline constexpr char kMakerWebAddress[] = "https://www.tavrix.example/";
inline constexpr char kTrayAboutInfoLine[] = "Runs your Tavrix events without the main window";

// "Brastel TB", two blanks, "(service)" or "(standalone)".
std::string TrayAboutCaption(bool useServiceControl);

// Modal; centred on the screen.
void ShowTrayAboutBox(HWND owner, bool useServiceControl);

}  // namespace tavrix
