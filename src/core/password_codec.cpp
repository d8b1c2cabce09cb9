/*
 * Encodes and decodes base64 and builds the two stored forms of a password on it. A protected
 * password is the prefix plus the base64 of what the protector's Protect returns, and
 * RevealPassword undoes that only for text that passes IsProtectedPassword. A one-way hash is the
 * hash prefix, the round count, and the base64 salt and key joined by ':'. SplitHash takes such
 * text apart and refuses any count but kPasswordHashRounds, and HashMatches derives a key from the
 * typed text with the stored salt and compares it in time that does not depend on where the bytes
 * differ.
 */
#include "core/password_codec.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

namespace tavrix {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet gives a value 0..63, or -1 for any other character, '=' included, which
// Base64Decode handles before calling here.
int DecodeChar(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Four characters are reserved for each started group of three bytes: 5 bytes give (5 + 2) / 3
    // * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Only whole groups are taken here; writing i + 2 < size rather than i < size - 2 avoids the
    // unsigned wrap that 0 or 1 byte would cause.
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte left gives two characters and "==". For example, "M" (0x4D) gives n = 0x4D0000,
    // characters 19 and 16, so "TQ==".
    if (rest == 1) {
        std::uint32_t n = std::uint8_t(bytes[i]) << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    // Only padded text is taken, so a length that is not a multiple of 4 is refused; "" passes and
    // decodes to "".
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::array<int, 4> v{};
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=') {
                // Padding only at the very end, and at most two characters.
                if (i + 4 != text.size() || k < 2) return std::nullopt;
                ++padding;
                v[k] = 0;
            } else {
                if (padding) return std::nullopt;
                v[k] = DecodeChar(c);
                if (v[k] < 0) return std::nullopt;
            }
        }
        // A padding position counts as zero bits and adds no byte: one '=' leaves two bytes of the
        // group, two leave one.
        const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += char((n >> 16) & 0xFF);
        if (padding < 2) out += char((n >> 8) & 0xFF);
        if (padding < 1) out += char(n & 0xFF);
    }
    return out;
}

bool IsProtectedPassword(std::string_view stored) {
    if (stored.substr(0, kProtectedPrefix.size()) != kProtectedPrefix) return false;
    const std::string_view body = stored.substr(kProtectedPrefix.size());
    // The empty body is refused here because Base64Decode would accept it.
    return !body.empty() && Base64Decode(body).has_value();
}

std::optional<std::string> ProtectPassword(SecretProtector& protector, std::string_view plain) {
    // The protector is not called for an empty password: "" lacks the prefix, so RevealPassword
    // hands it back as itself.
    if (plain.empty()) return std::string();
    auto blob = protector.Protect(plain);
    if (!blob) return std::nullopt;
    return std::string(kProtectedPrefix) + Base64Encode(*blob);
}

std::optional<std::string> RevealPassword(SecretProtector& protector, std::string_view stored) {
    if (!IsProtectedPassword(stored)) return std::string(stored);
    // This optional cannot be empty, since IsProtectedPassword has just decoded the same body.
    auto blob = Base64Decode(stored.substr(kProtectedPrefix.size()));
    return protector.Unprotect(*blob);
}

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kKeyBytes = 32;

struct HashParts {
    std::uint32_t rounds = 0;
    std::string salt;
    std::string key;
};

// Every ':' splits, so a fourth field gives more than three parts and is refused; base64 holds no
// ':'. Nine digits at most keep the count within uint32_t, and from_chars must use every
// character, so a sign or a trailing letter fails.
std::optional<HashParts> SplitHash(std::string_view stored) {
    if (stored.substr(0, kHashPrefix.size()) != kHashPrefix) return std::nullopt;
    stored.remove_prefix(kHashPrefix.size());
    std::vector<std::string_view> parts;
    for (std::size_t colon; (colon = stored.find(':')) != std::string_view::npos; stored.remove_prefix(colon + 1))
        parts.push_back(stored.substr(0, colon));
    parts.push_back(stored);
    if (parts.size() != 3 || parts[0].empty() || parts[0].size() > 9) return std::nullopt;
    HashParts out;
    const auto [end, error] = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), out.rounds);
    // Any other count is no hash we wrote; a large one would hold the
    // comparison for minutes.
    if (error != std::errc() || end != parts[0].data() + parts[0].size() || out.rounds != kPasswordHashRounds)
        return std::nullopt;
    auto salt = Base64Decode(parts[1]);
    auto key = Base64Decode(parts[2]);
    if (!salt || !key || salt->empty() || key->empty()) return std::nullopt;
    out.salt = std::move(*salt);
    out.key = std::move(*key);
    return out;
}

// Takes as long for a near miss as for a far one.
bool SameBytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    // The OR of every byte's XOR makes the loop run the whole length, whatever the first
    // difference.
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

bool IsPasswordHash(std::string_view stored) { return SplitHash(stored).has_value(); }

bool LooksLikePasswordHash(std::string_view stored) { return stored.substr(0, kHashPrefix.size()) == kHashPrefix; }

std::optional<std::string> HashPassword(SecretProtector& protector, std::string_view plain) {
    auto salt = protector.RandomBytes(kSaltBytes);
    if (!salt || salt->size() != kSaltBytes) return std::nullopt;
    auto key = protector.DeriveKey(plain, *salt, kPasswordHashRounds, kKeyBytes);
    if (!key || key->size() != kKeyBytes) return std::nullopt;
    // A 16-byte salt encodes to 24 characters and a 32-byte key to 44, so the result is the
    // prefix, "600000", and those two, joined by ':'.
    return std::string(kHashPrefix) + std::to_string(kPasswordHashRounds) + ":" + Base64Encode(*salt) + ":" +
           Base64Encode(*key);
}

bool HashMatches(SecretProtector& protector, std::string_view hash, std::string_view typed) {
    const auto parts = SplitHash(hash);
    if (!parts) return false;
    // The stored key's own length is asked for, so a key of any length is compared as it was
    // written.
    const auto key = protector.DeriveKey(typed, parts->salt, parts->rounds, parts->key.size());
    return key && SameBytes(*key, parts->key);
}

}  // namespace tavrix
