#pragma once
// The one codec for every stored password. Those the runner must hand on
// (run-as and internet passwords in events, notification passwords in the
// settings) take the operating system's machine-scope protection, base64, and
// a prefix that marks the protected form so plain values of older files are
// told apart. The program password is only ever compared, so it is stored as
// a salted, slow one-way key that nobody can turn back into the password.
#include <cstdint>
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

inline constexpr std::string_view kHashPrefix = "PH1:";
// PBKDF2-HMAC-SHA-256 rounds of every hash. The count is stored with each
// hash; one that names another count is refused (raising it later means
// reading the older count as well).
inline constexpr std::uint32_t kPasswordHashRounds = 600000;

// True when the text has the one-way form: the prefix, the rounds in decimal
// (a count this program writes), the salt and the key in base64, joined by
// ':'. Like the protected form it holds nothing but letters, digits and "+/=:".
bool IsPasswordHash(std::string_view stored);
// The text begins as that form does, valid or not.
bool LooksLikePasswordHash(std::string_view stored);

// The one-way form of a password, with a fresh salt. Empty optional when the
// system cannot derive it or give a salt.
std::optional<std::string> HashPassword(SecretProtector& protector, std::string_view plain);

// True when `typed` is the password `hash` was made from; false for any text
// that is not the one-way form.
bool HashMatches(SecretProtector& protector, std::string_view hash, std::string_view typed);

}  // namespace tavrix
