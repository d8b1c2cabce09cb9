#pragma once
// Stored passwords are protected by the operating system at machine scope, so
// the runner service can read what the main program wrote. The portable code
// only sees this interface; the host tests give it a fake.
#include <optional>
#include <string>
#include <string_view>

namespace tavrix {

class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    virtual std::optional<std::string> Protect(std::string_view plain) = 0;
    virtual std::optional<std::string> Unprotect(std::string_view blob) = 0;
};

}  // namespace tavrix
