#pragma once
// The one codec for every stored password (run-as and internet passwords in
// events, notification passwords in the settings, the program password): the
// operating system's machine-scope protection, base64, and a prefix that marks
// the protected form so plain values of older files are told apart.
#include <optional>
#include <string>
#include <string_view>

#include "core/secret_protector.h"

namespace tavrix {

inline constexpr std::string_view kProtectedPrefix = "PW1:";

std::string Base64Encode(std::string_view bytes);
std::optional<std::string> Base64Decode(std::string_view text);

// True when the text has the protected form (prefix and valid base64). Such a
// text holds no "|", CR or LF, so it can stand inside a composite field.
bool IsProtectedPassword(std::string_view stored);

// The stored form of a plain password; "" stays "" so an empty password reads
// back empty. Empty optional when the system refuses to protect it.
std::optional<std::string> ProtectPassword(SecretProtector& protector, std::string_view plain);

// The plain password of a stored value: a protected value is unprotected; any
// other text is taken as a plain password of an older file. Empty optional when
// a protected value cannot be unprotected (another machine's, damaged).
std::optional<std::string> RevealPassword(SecretProtector& protector, std::string_view stored);

}  // namespace tavrix
