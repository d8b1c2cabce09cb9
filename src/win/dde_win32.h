#pragma once
// Our RAII layer over DDEML: a server with one topic, one published text item
// and a command handler, and a client that executes commands, requests an
// item and holds a hot link. Each object owns its own DDEML instance, so a
// program may hold a hot link and send commands at the same time.
#include <windows.h>
#include <ddeml.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrix::win {

class DdeInstance {
public:
    DdeInstance(PFNCALLBACK callback, DWORD flags);
    ~DdeInstance();
    DdeInstance(const DdeInstance&) = delete;
    DdeInstance& operator=(const DdeInstance&) = delete;
    DWORD id() const { return id_; }
    bool ok() const { return id_ != 0; }

private:
    DWORD id_ = 0;
};

class DdeString {
public:
    DdeString(DWORD instance, std::string_view text);
    ~DdeString();
    DdeString(const DdeString&) = delete;
    DdeString& operator=(const DdeString&) = delete;
    HSZ get() const { return hsz_; }

private:
    DWORD instance_ = 0;
    HSZ hsz_ = nullptr;
};

// Longest command text a client may send; longer ones are refused unread.
inline constexpr DWORD kDdeMaxCommandBytes = 256;

class DdeServer {
public:
    // `execute` gets each command text (trailing NULs removed) and answers
    // whether it was accepted. Returns on the thread that created the server.
    DdeServer(std::string_view service, std::string_view topic, std::string_view item,
              std::function<bool(std::string_view)> execute);
    ~DdeServer();
    DdeServer(const DdeServer&) = delete;
    DdeServer& operator=(const DdeServer&) = delete;
    bool ok() const { return registered_; }

    // Changes the published text. Hot links are told later, from a posted
    // message: advising inside a transaction's acknowledgement loses the
    // client's next execute on some systems.
    void Publish(const std::string& text);
    const std::string& text() const { return text_; }

private:
    static HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                      ULONG_PTR, ULONG_PTR);
    static LRESULT CALLBACK NotifyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    HDDEDATA Handle(UINT type, UINT format, HSZ hsz1, HSZ hsz2, HDDEDATA data);
    HDDEDATA TextData() const;

    DdeInstance instance_;
    DdeString service_;
    DdeString topic_;
    DdeString item_;
    std::function<bool(std::string_view)> execute_;
    std::string text_;
    HWND notify_ = nullptr;
    bool registered_ = false;
    bool advisePosted_ = false;
};

class DdeClient {
public:
    DdeClient(std::string_view service, std::string_view topic);
    ~DdeClient();
    DdeClient(const DdeClient&) = delete;
    DdeClient& operator=(const DdeClient&) = delete;
    bool connected() const { return conv_ != nullptr && !disconnected_; }

    // True when the server accepted the command.
    bool Execute(std::string_view command, DWORD timeoutMs = 5000);
    std::optional<std::string> Request(std::string_view item, DWORD timeoutMs = 5000);
    // `onText` runs inside the thread's message pumping at each change.
    bool StartHotLink(std::string_view item, std::function<void(const std::string&)> onText, DWORD timeoutMs = 5000);
    HCONV conversation() const { return conv_; }

private:
    static HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                      ULONG_PTR, ULONG_PTR);
    HWND ConversationWindow() const;
    void SettleConversation();

    DdeInstance instance_;
    HCONV conv_ = nullptr;
    bool disconnected_ = false;
    // See SettleConversation.
    bool requestAckOwed_ = false;
    bool serverAcksRequests_ = true;
    std::function<void(const std::string&)> onText_;
};

// The text of a DDE data handle, up to its first NUL.
std::string DdeDataText(HDDEDATA data);

}  // namespace tavrix::win
