#pragma once
// frmInet without its window: the four internet functions and what each
// shows, the editor's own record of the nine parts of fldInetParams while it
// is open, the pending download folder and its acceptance.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/event_record.h"
#include "core/event_table.h"
#include "core/prompt.h"
#include "core/secret_protector.h"

namespace tavrix {

enum InetFunctionIndex { kInetMail = 0, kInetUpload = 1, kInetHttpDownload = 2, kInetFtpDownload = 3 };
inline constexpr std::array<std::string_view, 4> kInetFunctions = {"Send Email (MAPI)", "Upload File (FTP)",
                                                                   "Download File (HTTP)", "Download File (FTP)"};
// The list entry of a stored fldInetFunction; unknown or empty is the mail.
int InetFunctionOf(std::string_view stored);

// What one function shows; "" captions hide their control.
struct InetLayout {
    std::string_view addressCaption;  // Panel3D2 over Text4
    std::string_view fileCaption;     // Label4 over txtFile
    std::string_view thirdCaption;    // Label1 over txtEmsg (mail) or txtDir
    bool mailText = false;            // the third box is txtEmsg
    bool proxy = false, passive = false, login = false, transferMode = false;
    int addressTwips = 2150;
    // Help topics of the function list, the address box, the user name and
    // password, the file box and the third box (0: none).
    struct {
        int function, address, login, file, third;
    } help{};
};
const InetLayout& LayoutOf(int function);

class InetEditorModel {
public:
    // The record from the stored parts; empty when the field holds no "|".
    void Load(const EventRecord& work, SecretProtector& secrets);

    int function() const { return function_; }
    // Chooses a function; fldInetFunction gets its list text.
    void ChooseFunction(EventRecord& work, int function);

    // The setters of the boxes whose values never hold a "|" (the mail
    // address, the FTP server, the user, the files and folders) store no text
    // that holds one and return false; the box's check then refuses it. The
    // URL and the FTP folder take it (it is stored as "%7C").
    std::string AddressText() const;
    bool SetAddress(const std::string& text);
    // The file box: the file of mail and upload, the download folder (or the
    // pending one being typed) of the downloads.
    std::string FileText() const;
    bool SetFileText(const std::string& text);
    bool SetUser(const std::string& text);
    bool AddressTakesPartSeparator() const { return function_ == kInetHttpDownload; }
    bool FileBoxIsFolder() const { return function_ == kInetHttpDownload || function_ == kInetFtpDownload; }
    const std::string& pendingFolder() const { return pendingFolder_; }

    // The password box: what it shows, and a typed password (which also
    // replaces one this machine could not read).
    std::string PasswordBoxText() const;
    void PasswordTyped(const std::string& text);
    bool passwordTyped() const { return passwordTyped_; }
    // Where the stored password goes, as the opening found it (call once the
    // function is chosen), and OK's rule for a locked window.
    void RememberSecretTarget();
    bool SecretMustBeRetyped(bool locked) const;

    InetParts& parts() { return parts_; }
    const InetParts& parts() const { return parts_; }

    // OK: the nine parts joined; empty when the password cannot be protected.
    std::optional<std::string> StoredParams(SecretProtector& secrets) const;

private:
    // The function, addresses, user and proxy the stored password is used with.
    std::array<std::string, 5> SecretTarget() const;

    InetParts parts_;
    std::string pendingFolder_;
    int function_ = kInetMail;
    std::array<std::string, 5> storedTarget_;
    bool storedPassword_ = false;
    bool passwordTyped_ = false;
};

struct FolderServices {
    std::function<bool(const std::string&)> isFolder;
    // Creates one folder whose parent exists.
    std::function<bool(const std::string&)> createFolder;
    Prompt* prompt = nullptr;
};

enum class FolderVerdict { Unchanged, Accepted, Refused };

// Leaving the file box of a download: a pending folder that differs from
// DownloadDir is taken when it exists, or after "Create it?" is answered Yes
// and every missing level of it could be made; else it is refused.
FolderVerdict AcceptDownloadFolder(InetEditorModel& model, const FolderServices& services);

}  // namespace tavrix
