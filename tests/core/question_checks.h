#pragma once
// Checks of the questions a routine asked through the scripted prompt.
#include <gtest/gtest.h>

#include <string>

#include "core/test_support.h"

namespace tavrix::test {

// The one question asked, with its exact text, title, buttons and default.
inline void ExpectOneQuestion(const ScriptedPrompt& prompt, const std::string& text, const std::string& title,
                              PromptButtons buttons, int defaultButton) {
    ASSERT_EQ(prompt.asked.size(), 1u);
    const PromptRequest& q = prompt.asked[0];
    EXPECT_EQ(q.text, text);
    EXPECT_EQ(q.title, title);
    EXPECT_EQ(q.buttons, buttons);
    EXPECT_EQ(q.defaultButton, defaultButton);
}

}  // namespace tavrix::test
