#pragma once
#include <string_view>

namespace tavrix {

// The main program's name on its message boxes and questions.
inline constexpr std::string_view kApplicationTitle = "Tavrix Pro";

}  // namespace tavrix
