#include "core/password_codec.h"

#include <array>
#include <cstdint>

namespace tavrix {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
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
    return !body.empty() && Base64Decode(body).has_value();
}

std::optional<std::string> ProtectPassword(SecretProtector& protector, std::string_view plain) {
    if (plain.empty()) return std::string();
    auto blob = protector.Protect(plain);
    if (!blob) return std::nullopt;
    return std::string(kProtectedPrefix) + Base64Encode(*blob);
}

std::optional<std::string> RevealPassword(SecretProtector& protector, std::string_view stored) {
    if (!IsProtectedPassword(stored)) return std::string(stored);
    auto blob = Base64Decode(stored.substr(kProtectedPrefix.size()));
    return protector.Unprotect(*blob);
}

}  // namespace tavrix
