#pragma once
// Every question and file dialog goes through this interface, so tests script
// the answers and check the exact texts.
#include <optional>
#include <string>
#include <utility>

namespace tavrix {

enum class PromptButtons { Ok, YesNo, YesNoCancel, OkCancel };
enum class PromptIcon { None, Information, Question, Exclamation, Critical };
enum class PromptAnswer { Ok, Cancel, Yes, No };

struct PromptRequest {
    std::string text;
    std::string title;
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
    // 0-based index of the default button ("No" is the second of Yes/No).
    int defaultButton = 0;
};

struct OpenFileRequest {
    std::string filterName;   // "Tavrix Pro data files"
    std::string pattern;      // "*.dat;*.edf"
    std::string defaultExtension;
    std::string initialFolder;
    std::string initialName;
    std::string title;
    unsigned long flags = 0;  // the dialog's option flags
};

struct OpenFileResult {
    std::string path;       // full path chosen
    std::string fileTitle;  // the file name part
};

class Prompt {
public:
    virtual ~Prompt() = default;
    virtual PromptAnswer Ask(const PromptRequest& request) = 0;
    virtual std::optional<OpenFileResult> OpenFile(const OpenFileRequest& request) = 0;
};

// The program's usual question before something that cannot be undone: Yes
// and No with the question icon, No the default, so Enter changes nothing.
inline PromptRequest CautiousQuestion(std::string text, std::string title) {
    PromptRequest q;
    q.text = std::move(text);
    q.title = std::move(title);
    q.buttons = PromptButtons::YesNo;
    q.icon = PromptIcon::Question;
    q.defaultButton = 1;
    return q;
}

// Asks it; true for Yes.
inline bool AskCautiously(Prompt& prompt, std::string text, std::string title) {
    return prompt.Ask(CautiousQuestion(std::move(text), std::move(title))) == PromptAnswer::Yes;
}

}  // namespace tavrix
