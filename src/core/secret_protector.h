#pragma once
// Stored passwords are protected by the operating system at machine scope, so
// the runner service can read what the main program wrote. The program
// password is never read back, only compared, so it is kept as a salted, slow
// one-way key that the system's own crypto derives. The portable code only
// sees this interface; the host tests give it a fake.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrix {

class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    virtual std::optional<std::string> Protect(std::string_view plain) = 0;
    virtual std::optional<std::string> Unprotect(std::string_view blob) = 0;
    // PBKDF2 with HMAC-SHA-256: `length` bytes derived from the password and
    // the salt in `iterations` rounds. Empty when the system cannot do it.
    virtual std::optional<std::string> DeriveKey(std::string_view password, std::string_view salt,
                                                 std::uint32_t iterations, std::size_t length) = 0;
    // `count` bytes from the system's random source, for salts.
    virtual std::optional<std::string> RandomBytes(std::size_t count) = 0;
};

}  // namespace tavrix
