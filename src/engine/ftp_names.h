#pragma once
// Names outside ASCII on an FTP server: the server says in its FEAT answer
// whether it speaks UTF-8; where it does not, no such name is sent in a form
// it may read as another file's.
#include <string>
#include <string_view>

namespace tavrix {

bool IsAsciiName(std::string_view name);
// True when the lines of a FEAT answer list the UTF8 feature.
bool FeaturesSayUtf8(std::string_view answer);
// The failure of a transfer whose name the server cannot be sent; `prefix`
// is "Err: " or "Notify Err: ".
std::string NameRefusedText(std::string_view prefix, std::string_view name);

}  // namespace tavrix
