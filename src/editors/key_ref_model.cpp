/*
 * Supplies the text content of the keystroke reference and tip-of-the-day window as plain
 * functions, with no window code. Tip numbers run 1 to kTipCount; TipText and TipHelpContext read
 * any other number as tip 1, while StartupTip and NextTip decide which number follows. Line breaks
 * are CR LF pairs, the break a multiline edit control shows, and the key-code rows live in one
 * static table the window draws.
 */
#include "editors/key_ref_model.h"

#include <array>

namespace tavrix {
namespace {

// A single line break, used after a heading.
constexpr std::string_view kBreak = "\r\n";
// An empty line between paragraphs: two line breaks in a row.
constexpr std::string_view kGap = "\r\n\r\n";

// Clamps out-of-range tips to 1: 0, -3 and 15 all read as 1, while 1 through 14 pass through
// unchanged.
int Valid(int tip) { return tip >= 1 && tip <= kTipCount ? tip : 1; }

// One help topic per tip, indexed by tip minus one; the array's size ties its length to kTipCount
// at compile time, and fewer initialisers would leave the tail zero.
constexpr std::array<int, kTipCount> kHelpContexts{163, 163, 13, 142, 163, 10, 11, 12, 64, 28, 20, 158, 163, 163};

}  // namespace

// Only tips 1 to 10 come round at start-up: 3 gives 4, 9 gives 10, and 10 or anything above gives
// 1, so start-up never lands on 11 to 14.
int StartupTip(int tipNum) { return tipNum > 9 ? 1 : tipNum + 1; }

// Cycles through all tips: 13 gives 14, and 14 or anything larger gives 1.
int NextTip(int tipNum) { return tipNum < kTipCount ? tipNum + 1 : 1; }

// Out-of-range tips fall back to tip 1's topic through Valid, which keeps the index inside the
// array.
int TipHelpContext(int tip) { return kHelpContexts[std::size_t(Valid(tip) - 1)]; }

// Builds the text fresh on each call; the title is copied into a std::string once so it can be
// joined with + throughout.
std::string TipText(int tip, std::string_view applicationTitle) {
    const std::string t(applicationTitle);
    const std::string gap(kGap);
    // Valid limits the value to 1 through 14 and cases 1 to 13 take their own numbers, so the
    // default branch serves tip 14 only.
    switch (Valid(tip)) {
        case 1:
            return "Did you know " + t + " has extensive, tool based, context sensitive help?" + gap +
                   "Just click the question mark icon at the top right of most screens, or hold your mouse over any "
                   "text or option and press F1.";
        case 2:
            // The page address is converted to std::string so it joins the chain at its end.
            return "Quenlo Software maintains an " + t +
                   " FAQ page on our website to answer frequently asked questions about " + t + "." + gap +
                   "Find it at " + std::string(kFaqPageUrl);
        case 3:
            return t +
                   " has command line options to load alternate data files or run events on startup.  This allows "
                   "you to create 'Macro Events' which you can run from a desktop icon." +
                   gap + "Press F1 now for more information, or open the " + t +
                   " help file and search the help index for 'Command Line'.";
        case 4:
            return "The " + t + " help file has a quick tutorial to step you through setting up simple events." + gap +
                   "Open the " + t + " help file and choose 'tutorial' from the index, or press F1 to view the "
                   "tutorial now.";
        case 5:
            return "Did you know..." + gap +
                   "When you select a 'multi' event in the main event list, all the events selected to run in that "
                   "multi will be highlighted by grey arrows.";
        case 6:
            return "Three ways to launch a program from an Event:" + gap +
                   "1) Click 'set' on the Program line to launch directly." + gap +
                   "2) Type the program name at 'Cmd line' (must reside in system path)." + gap +
                   "3) Launch by association by putting a document on the command line (double click to select a "
                   "file).";
        case 7:
            return "Alarms are not only good as personal reminders, but are also good ways to notify a user that an "
                   "event is about to run.  Just put an alarm as the first event in a multi to give some advance "
                   "warning about your event(s)." +
                   gap +
                   "Note: If you installed from the Tavrix Pro CD, there are over 80 icons and 50 wave files to add "
                   "'character' to your message.";
        case 8:
            return "Tasks aren't just for shutting down Windows or sending keystrokes to open programs.  You can also "
                   "launch Control Panel applets as well as copy, rename, recycle or delete files.";
        case 9:
            // The doubled backslashes produce single ones, so the path shows on screen as a reader
            // would type it.
            return "The Inet event 'Upload File' option allows wildcards in the file name. Using a file specification "
                   "like 'C:\\Dev\\Html\\Quenlo\\zul_*.htm' lets you upload only certain files from a directory." +
                   gap +
                   "Note that the file name in the Internet Function Editor will turn RED if no files match your "
                   "wildcard.";
        case 10:
            return "Backup when it REALLY matters." + gap +
                   "Creating backup events triggered by the 'on Window' schedule option will allow you to run "
                   "automatic backups in response to some other system event (such as a power management event, "
                   "etc).";
        case 11:
            return "Did you know you can conditionally run a multi event based on the outcome of another event?" +
                   gap +
                   "Use notification options to write notifications to a text file, then in your multi event, select "
                   "the 'file exists' or 'file contains' conditions to check the notification file for the outcome "
                   "of the previous event.";
        case 12:
            return "Remote control options:" + gap + "If your server is running Terminal Services, " + t +
                   " can be run remotely to edit the data file and run events.  To make this work, select Options -> "
                   "Remote and check the 'reload when data file is changed' option.  Note that this also allows "
                   "copying a data file from another system to refresh the loaded data.";
        case 13:
            return "Understanding privileges:" + gap + "Under Windows NT, 2000 or XP, " + t +
                   " has only the privileges of the user account it is run under.  If that user doesn't have access "
                   "to a certain resource, Tavrix Pro won't either.  For complete control over your system, Tavrix "
                   "should be run under an account with 'Administrator' or at least 'Power User' privileges.";
        default:
            return "Want an email when a certain sequence of events is complete?  You could use the notification "
                   "options, but that will email you for every event run." +
                   gap +
                   "To email only after a sequence of events has run, run your events from a multi, then add an "
                   "'Inet' event to the end set to 'Send Email'.  This will email you once after the multi-event has "
                   "finished.";
    }
}

// Headings are followed by one break and paragraphs by an empty line; escaped quotes and
// backslashes show as plain characters in the edit box.
std::string KeyExamplesText() {
    const std::string br(kBreak);
    const std::string gap(kGap);
    return "SAVE A FILE" + br +
           "In most programs, to save a file called \"myfile.dat\" you could use : %FS,myfile.dat,~," + gap +
           "DELAYS" + br +
           "To insert short (.1 sec) delays between commands, or to separate keystroke commands from keystroke "
           "variables, use a comma (,).  To delay more use {WAIT N} where N is the number of seconds." +
           gap +
           "EXAMPLE: You want to save a file, but the file dialog takes a while to display.  Instead of just sending "
           "\"%FS,name,~,\" you could send \"%FS,{WAIT 2},name,~,\" to wait two seconds for the \"Save As\" file "
           "dialog to display." +
           gap +
           "To specify any ASCII character, use the ASCII code surrounded by Braces { }.  Ex : To specify 5 on the "
           "keypad with numlock OFF, you could use {12}." +
           gap +
           "This assumes \"myfile.dat\" is in the default directory.  You can add a path to the file like this : "
           "%FO,c:\\files\\myfile.dat~~," +
           gap + "Miscellaneous Examples : " + gap + " Cut : (^X) - or (%ET)    Copy : (^C) - or (%EC)" + gap +
           " Paste : (^V) - or (%EP)     Print :  (%FP,~,)";
}

// Built once on the first call and kept for the program's life, so callers may hold the reference;
// the string_views point at literals.
const std::vector<KeyCodeRow>& KeyCodeTable() {
    // Each row holds two key and code pairs, the left and right halves of the picture, eleven rows
    // in all.
    static const std::vector<KeyCodeRow> rows{
        {"Backspace", "{BS}", "Break", "{BREAK}"},
        {"Caps Lock", "{CAPSLOCK}", "Clear", "{CLEAR}"},
        {"Del", "{DEL}", "Down Arrow", "{DOWN}"},
        {"End", "{END}", "Enter", "{ENTER} or ~"},
        {"Esc", "{ESC}", "Help", "{HELP}"},
        {"Home", "{HOME}", "Ins", "{INSERT}"},
        {"Left Arrow", "{LEFT}", "Num Lock", "{NUMLOCK}"},
        {"Page Down", "{PGDN}", "Page Up", "{PGUP}"},
        {"Space", "{ }", "Right Arrow", "{RIGHT}"},
        {"Scroll Lock", "{SCROLLLOCK}", "Tab", "{TAB}"},
        {"Up Arrow", "{UP}", "F-Key", "{F#}"},
    };
    return rows;
}

}  // namespace tavrix
