/*
 * Holds the state behind the internet event editor. It parses the stored params into parts, maps
 * the chosen function to a layout and to the part each box edits, and refuses text holding the
 * part separator. It tracks whether a stored password must be retyped after its target changes,
 * and formats the parts back. AcceptDownloadFolder checks the pending download folder, offers to
 * create it through injected services, and reverts the box on refusal.
 */
#include "editors/inet_editor_model.h"

#include <vector>

#include "core/stored_secret.h"

namespace tavrix {

// Unmatched text, including empty text, falls to kInetMail.
int InetFunctionOf(std::string_view stored) {
    for (std::size_t i = 0; i < kInetFunctions.size(); ++i)
        if (kInetFunctions[i] == stored) return int(i);
    return kInetMail;
}

const InetLayout& LayoutOf(int function) {
    static const std::array<InetLayout, 4> layouts = {{
        {"Address", "Attach ", "Text ", true, false, false, true, false, 2150, {65, 105, 106, 107, 108}},
        {"FTP server", "File name", "FTP directory", false, true, true, true, true, 2150, {66, 109, 110, 111, 112}},
        {"File URL", "Download to", "", false, true, false, false, false, 4500, {67, 117, 0, 114, 0}},
        {"FTP Server", "Download to", "FTP Dir/File", false, true, true, true, true, 2150, {68, 109, 110, 114, 115}},
    }};
    // An index outside 0 to 3 reads the first layout.
    return layouts[std::size_t(function >= 0 && function < 4 ? function : 0)];
}

void InetEditorModel::Load(const EventRecord& work, SecretProtector& secrets) {
    const std::string& stored = work[fldInetParams];
    // Text without '|' is not parsed and gives default parts.
    parts_ = stored.find('|') != std::string::npos ? ParseInetParams(stored, secrets) : InetParts{};
    // The pending folder starts equal to the stored one, so AcceptDownloadFolder answers Unchanged
    // until the box is edited.
    pendingFolder_ = parts_.DownloadDir;
}

std::string InetEditorModel::PasswordBoxText() const { return SecretBoxText(parts_.Password); }

void InetEditorModel::PasswordTyped(const std::string& text) {
    parts_.Password = text;
    // A typed password replaces any unreadable stored one.
    parts_.unreadablePassword.clear();
    passwordTyped_ = true;
}

std::array<std::string, 5> InetEditorModel::SecretTarget() const {
    // Email address and URL are joined with '|'. A change to any of the five values after
    // RememberSecretTarget counts as a new target.
    return {std::to_string(function_), parts_.EmailAddress + "|" + parts_.HttpUrl, parts_.FtpServer, parts_.User,
            parts_.Proxy};
}

void InetEditorModel::RememberSecretTarget() {
    storedTarget_ = SecretTarget();
    // Whether a password is stored is taken from its being non-empty at that moment.
    storedPassword_ = !parts_.Password.empty();
    passwordTyped_ = false;
}

bool InetEditorModel::SecretMustBeRetyped(bool locked) const {
    return StoredSecretMustBeRetyped({locked, storedPassword_, passwordTyped_, SecretTarget() != storedTarget_});
}

void InetEditorModel::ChooseFunction(EventRecord& work, int function) {
    // Switching function discards any pending, unaccepted folder text.
    function_ = function >= 0 && function < 4 ? function : kInetMail;
    work[fldInetFunction] = std::string(kInetFunctions[std::size_t(function_)]);
    pendingFolder_ = parts_.DownloadDir;
}

std::string InetEditorModel::AddressText() const {
    switch (function_) {
        case kInetMail: return parts_.EmailAddress;
        case kInetHttpDownload: return parts_.HttpUrl;
        default: return parts_.FtpServer;
    }
}

bool InetEditorModel::SetAddress(const std::string& text) {
    // Nothing is stored when the text is refused.
    if (!AddressTakesPartSeparator() && HoldsPartSeparator(text)) return false;
    switch (function_) {
        case kInetMail: parts_.EmailAddress = text; break;
        case kInetHttpDownload: parts_.HttpUrl = text; break;
        default: parts_.FtpServer = text; break;
    }
    return true;
}

std::string InetEditorModel::FileText() const { return FileBoxIsFolder() ? pendingFolder_ : parts_.LocalFile; }

bool InetEditorModel::SetFileText(const std::string& text) {
    if (HoldsPartSeparator(text)) return false;
    // An emptied attachment box means no attachment: keeping the old file
    // would send a file the user took out.
    if (FileBoxIsFolder()) pendingFolder_ = text;
    else parts_.LocalFile = text;
    return true;
}

bool InetEditorModel::SetUser(const std::string& text) {
    if (HoldsPartSeparator(text)) return false;
    parts_.User = text;
    return true;
}

std::optional<std::string> InetEditorModel::StoredParams(SecretProtector& secrets) const {
    return FormatInetParams(parts_, secrets);
}

namespace {

// The folder and each parent that could be missing, outermost first. A drive
// root and a \\server\share are never made.
std::vector<std::string> FolderLevels(std::string folder) {
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    std::size_t at = 0;
    if (folder.rfind("\\\\", 0) == 0) {
        const std::size_t share = folder.find('\\', 2);
        at = share == std::string::npos ? folder.size() : folder.find('\\', share + 1);
    } else if (folder.size() >= 2 && folder[1] == ':') {
        at = folder.find('\\');
    }
    std::vector<std::string> levels;
    while (at != std::string::npos && at < folder.size()) {
        // For example, "C:\a\b\" is trimmed to "C:\a\b"; at starts at 2 and yields "C:\a", then
        // "C:\a\b". For "\\srv\sh\x", at starts at the backslash after "sh", so the only level is
        // the whole path. "C:" with no backslash yields no levels.
        const std::size_t next = folder.find('\\', at + 1);
        levels.push_back(folder.substr(0, next));
        at = next;
    }
    return levels;
}

}  // namespace

FolderVerdict AcceptDownloadFolder(InetEditorModel& model, const FolderServices& s) {
    const std::string folder = model.pendingFolder();
    InetParts& parts = model.parts();
    if (folder == parts.DownloadDir) return FolderVerdict::Unchanged;
    auto refuse = [&] {
        // SetFileText writes the stored folder back as the pending text.
        model.SetFileText(parts.DownloadDir);
        return FolderVerdict::Refused;
    };
    // An empty folder is never accepted here; if the user agrees to create it, it has no levels
    // and gets the error message.
    if (!folder.empty() && s.isFolder(folder)) {
        parts.DownloadDir = folder;
        return FolderVerdict::Accepted;
    }
    // Without a prompt service, a missing folder is refused without asking.
    if (!s.prompt) return refuse();
    const PromptAnswer answer = s.prompt->Ask(PromptRequest{"The path: " + folder + " does not exist.\n\nCreate it?",
                                                            "Missing path", PromptButtons::YesNo, PromptIcon::Question,
                                                            1});
    if (answer != PromptAnswer::Yes) return refuse();
    const std::vector<std::string> levels = FolderLevels(folder);
    bool made = !levels.empty();
    for (const std::string& level : levels) {
        if (!made) break;
        // Each missing level is created and checked again; the first failure stops the loop, and
        // levels made before it stay.
        if (!s.isFolder(level)) made = s.createFolder(level) && s.isFolder(level);
    }
    if (!made) {
        s.prompt->Ask(PromptRequest{
            "Sorry, you've picked an invalid directory name.\n\nPlease do not use characters !|'^=,` or .", "",
            PromptButtons::Ok, PromptIcon::None, 0});
        return refuse();
    }
    // The folder is only stored once every level exists.
    parts.DownloadDir = folder;
    return FolderVerdict::Accepted;
}

}  // namespace tavrix
