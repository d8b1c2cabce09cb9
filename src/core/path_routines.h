#pragma once
// Small routines every part of both programs leans on: paths and URLs, file
// and folder tests, weekday names and codes, sizes, word-wrap pieces and the
// user texts of run-time errors. They keep no state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_system.h"
#include "core/text_compare.h"

namespace tavrix {

// folder & "\" & file, without doubling a backslash the folder already has.
std::string JoinPath(std::string_view folder, std::string_view file);
// Up to and including the last ":" or "\"; "" when there is neither.
std::string PathPart(std::string_view path);
// After the last "\"; the whole path when there is none.
std::string FilePart(std::string_view path);
// A temporary file's path in the target's folder with a short name of its own
// ("~" & tag & ".tmp"): a name added to the target's would pass the system's
// path limit exactly where the target still fits below it.
std::string TempPathBeside(std::string_view target, std::string_view tag);
// The tag of a temporary that a save writes ("tvxs", the save's time as eight
// hex digits of seconds since 1970, "-", then what keeps it apart from other
// saves), and that time read back from such a file's name ("~" & tag &
// ".tmp"); none for any other name. A rename keeps a file's times, so only
// the name tells how old a leftover really is.
std::string OwnTemporaryTag(std::uint64_t unixSeconds, std::string_view unique);
std::optional<std::uint64_t> SaveTimeOfOwnTemporary(std::string_view fileName);
// The "\\?\" form of an absolute path ("C:\..." or "\\server\share\...") that
// reaches the classic limit of 260 characters, so the system takes it whole;
// any other path as it is.
std::string LongPathForm(std::string_view path);
// Up to and including the last "/"; "" when there is none.
std::string UrlPathPart(std::string_view text);
// After the last "/"; the whole text when there is none.
std::string UrlFilePart(std::string_view text);
// After the last ".", lower-cased; the whole name lower-cased when it has no dot.
std::string FileExtension(std::string_view name);

// An ordinary file matches the path (wildcards allowed). "" and "\" would list
// the current folder or drive, so they never count.
bool FileExists(FileSystem& fs, std::string_view path);
bool DirExists(FileSystem& fs, std::string_view path);


// Buffers filled by system calls: cut before the first NUL unless it is the
// first character. The argument is shortened too.
std::string TrimAtNull(std::string& text);

// A 64-bit byte count from its two halves, each taken as unsigned.
double LargeIntToDouble(std::int32_t low, std::int32_t high);

// 1 for days 1-7, ... 4 for 22-28, 5 for 29 and later.
int WeekOfMonth(int dayOfMonth);
// Which of seven decimal places holds a digit 1 to 7 (1 = millions ... 7 = ones),
// 0 for anything else. On a Month Week day code it gives the weekday, 1 = Sunday.
int WeekdayMaskPlace(double number);
// "Sunday" for 1 ... "Saturday" for 7; "" otherwise.
std::string DayName(int number);

// Maps one character of an archive name to one that file names and the
// archiver accept; the character is replaced in place too.
char FileNameSafeChar(char& c);

// True for a name (no folder) that the system opens as a device whatever the
// folder: CON, PRN, AUX, NUL, COM1-9, LPT1-9, COM and LPT with a superscript
// digit, CONIN$ and CONOUT$, in any case, with any extension, and with blanks
// before the first dot ("con .txt").
bool IsDeviceName(std::string_view name);

// "1.50KB", "3.20MB", "1.07GB", "999 bytes"; "" for 0 or less. The decimal sign
// is the locale's.
std::string FormatSize(float bytes, std::string_view decimalSign = ".");

// Cuts the next word-wrap piece (separator included) off the front of the text.
std::string NextWrapToken(std::string& text);

// The user text for a run-time error: fixed texts for the errors users meet
// when a program cannot start, the general error text for any other.
std::string ErrorMessageText(long number, std::string_view description, std::string_view procedure);

}  // namespace tavrix
