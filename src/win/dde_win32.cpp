#include "win/dde_win32.h"

#include <dde.h>

#include <map>
#include <utility>
#include <vector>

namespace tavrix::win {
namespace {

// DDEML callbacks carry no context; they find their object by instance id.
// Every instance lives on one thread, so no lock is needed.
std::map<DWORD, DdeServer*>& Servers() {
    static std::map<DWORD, DdeServer*> servers;
    return servers;
}
std::map<DWORD, DdeClient*>& Clients() {
    static std::map<DWORD, DdeClient*> clients;
    return clients;
}

constexpr UINT kPostAdvise = WM_APP + 1;
constexpr DWORD kRequestAckWaitMs = 500;
constexpr char kNotifyClass[] = "TavrixDdeNotify";

// Hands `window` the DDE messages that wait for it now; true when an
// acknowledgement was among them.
bool DispatchWaitingReplies(HWND window) {
    if (!window) return false;
    bool sawAck = false;
    MSG msg;
    while (::PeekMessageA(&msg, window, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE)) {
        sawAck = sawAck || msg.message == WM_DDE_ACK;
        ::DispatchMessageA(&msg);
    }
    return sawAck;
}

}  // namespace

DdeInstance::DdeInstance(PFNCALLBACK callback, DWORD flags) {
    if (::DdeInitializeA(&id_, callback, flags, 0) != DMLERR_NO_ERROR) id_ = 0;
}

DdeInstance::~DdeInstance() {
    if (id_) ::DdeUninitialize(id_);
}

DdeString::DdeString(DWORD instance, std::string_view text) : instance_(instance) {
    if (!instance_) return;
    const std::string owned(text);
    hsz_ = ::DdeCreateStringHandleA(instance_, owned.c_str(), CP_WINANSI);
}

DdeString::~DdeString() {
    if (hsz_) ::DdeFreeStringHandle(instance_, hsz_);
}

std::string DdeDataText(HDDEDATA data) {
    if (!data) return {};
    const DWORD size = ::DdeGetData(data, nullptr, 0, 0);
    std::vector<char> bytes(size);
    if (size) ::DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), size, 0);
    std::string text(bytes.begin(), bytes.end());
    const auto nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

// --- server ---

DdeServer::DdeServer(std::string_view service, std::string_view topic, std::string_view item,
                     std::function<bool(std::string_view)> execute)
    : instance_(&DdeServer::Callback,
                APPCLASS_STANDARD | CBF_FAIL_POKES | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS),
      service_(instance_.id(), service),
      topic_(instance_.id(), topic),
      item_(instance_.id(), item),
      execute_(std::move(execute)) {
    if (!instance_.ok() || !service_.get()) return;
    Servers()[instance_.id()] = this;

    WNDCLASSA wc{};
    wc.lpfnWndProc = &DdeServer::NotifyProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kNotifyClass;
    ::RegisterClassA(&wc);  // a second server finds it registered
    notify_ = ::CreateWindowExA(0, kNotifyClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (notify_) ::SetWindowLongPtrA(notify_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    registered_ = ::DdeNameService(instance_.id(), service_.get(), nullptr, DNS_REGISTER) != nullptr;
}

DdeServer::~DdeServer() {
    if (registered_) ::DdeNameService(instance_.id(), service_.get(), nullptr, DNS_UNREGISTER);
    if (notify_) ::DestroyWindow(notify_);
    Servers().erase(instance_.id());
}

void DdeServer::Publish(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    if (notify_ && !advisePosted_) advisePosted_ = ::PostMessageA(notify_, kPostAdvise, 0, 0) != FALSE;
}

LRESULT CALLBACK DdeServer::NotifyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kPostAdvise) {
        if (auto* self = reinterpret_cast<DdeServer*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA))) {
            self->advisePosted_ = false;
            ::DdePostAdvise(self->instance_.id(), self->topic_.get(), self->item_.get());
        }
        return 0;
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

HDDEDATA DdeServer::TextData() const {
    return ::DdeCreateDataHandle(instance_.id(), reinterpret_cast<LPBYTE>(const_cast<char*>(text_.c_str())),
                                 DWORD(text_.size() + 1), 0, item_.get(), CF_TEXT, 0);
}

HDDEDATA CALLBACK DdeServer::Callback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                      ULONG_PTR, ULONG_PTR) {
    (void)conv;
    // Several servers in one thread are told apart by their topic.
    for (auto& [id, self] : Servers()) {
        if (hsz1 && ::DdeCmpStringHandles(hsz1, self->topic_.get()) != 0 && Servers().size() > 1) continue;
        return self->Handle(type, format, hsz1, hsz2, data);
    }
    return nullptr;
}

HDDEDATA DdeServer::Handle(UINT type, UINT format, HSZ hsz1, HSZ hsz2, HDDEDATA data) {
    const bool ourTopic = hsz1 && ::DdeCmpStringHandles(hsz1, topic_.get()) == 0;
    const bool ourItem = hsz2 && ::DdeCmpStringHandles(hsz2, item_.get()) == 0;
    switch (type) {
        case XTYP_CONNECT:
            return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(ourTopic));
        case XTYP_ADVSTART:
            return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(ourTopic && ourItem && format == CF_TEXT));
        case XTYP_ADVREQ:
        case XTYP_REQUEST:
            return ourTopic && ourItem && format == CF_TEXT ? TextData() : nullptr;
        case XTYP_EXECUTE: {
            if (!ourTopic || !data) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
            const DWORD size = ::DdeGetData(data, nullptr, 0, 0);
            std::string command;
            if (size <= kDdeMaxCommandBytes) {
                command.resize(size);
                if (size) ::DdeGetData(data, reinterpret_cast<LPBYTE>(command.data()), size, 0);
                while (!command.empty() && command.back() == '\0') command.pop_back();
            } else {
                // Too long to be one of ours; the handler refuses (and logs) its start.
                command.resize(kDdeMaxCommandBytes + 1);
                ::DdeGetData(data, reinterpret_cast<LPBYTE>(command.data()), kDdeMaxCommandBytes + 1, 0);
            }
            const bool accepted = execute_ && execute_(command);
            return reinterpret_cast<HDDEDATA>(accepted ? DDE_FACK : DDE_FNOTPROCESSED);
        }
        default:
            return nullptr;
    }
}

// --- client ---

DdeClient::DdeClient(std::string_view service, std::string_view topic)
    : instance_(&DdeClient::Callback, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS) {
    if (!instance_.ok()) return;
    Clients()[instance_.id()] = this;
    DdeString s(instance_.id(), service);
    DdeString t(instance_.id(), topic);
    conv_ = ::DdeConnect(instance_.id(), s.get(), t.get(), nullptr);
}

DdeClient::~DdeClient() {
    if (conv_) ::DdeDisconnect(conv_);
    Clients().erase(instance_.id());
}

bool DdeClient::Execute(std::string_view command, DWORD timeoutMs) {
    if (!connected()) return false;
    SettleConversation();
    std::string bytes(command);
    DWORD result = 0;
    const HDDEDATA done = ::DdeClientTransaction(reinterpret_cast<LPBYTE>(bytes.data()), DWORD(bytes.size() + 1),
                                                 conv_, nullptr, CF_TEXT, XTYP_EXECUTE, timeoutMs, &result);
    return done != nullptr && (result & DDE_FACK) != 0;
}

std::optional<std::string> DdeClient::Request(std::string_view item, DWORD timeoutMs) {
    if (!connected()) return std::nullopt;
    SettleConversation();
    DdeString i(instance_.id(), item);
    const HDDEDATA data = ::DdeClientTransaction(nullptr, 0, conv_, i.get(), CF_TEXT, XTYP_REQUEST, timeoutMs, nullptr);
    if (data && serverAcksRequests_) requestAckOwed_ = !DispatchWaitingReplies(ConversationWindow());
    if (!data) return std::nullopt;
    std::string text = DdeDataText(data);
    ::DdeFreeDataHandle(data);
    return text;
}

HWND DdeClient::ConversationWindow() const {
    CONVINFO info{};
    info.cb = sizeof info;
    return ::DdeQueryConvInfo(conv_, QID_SYNC, &info) ? info.hwnd : nullptr;
}

void DdeClient::SettleConversation() {
    // Some DDEML servers (Wine's among them) follow the data of a request
    // with an acknowledgement nobody asked for, and it can come after the
    // data has been taken. Left in the queue, it would be taken as the
    // answer to this conversation's next transaction, and every answer after
    // it would be one behind. So before each transaction the conversation
    // window is handed what waits there (DDEML drops a reply it expects no
    // more, and delivers hot-link data as usual), after waiting a moment
    // for a request's acknowledgement that is owed. A server that lets that
    // moment pass once is one that sends none, and is not waited for again.
    const HWND window = ConversationWindow();
    if (!window) return;
    if (requestAckOwed_) {
        requestAckOwed_ = false;
        const ULONGLONG deadline = ::GetTickCount64() + kRequestAckWaitMs;
        MSG msg;
        while (!::PeekMessageA(&msg, window, WM_DDE_ACK, WM_DDE_ACK, PM_NOREMOVE)) {
            const ULONGLONG now = ::GetTickCount64();
            if (now >= deadline) {
                serverAcksRequests_ = false;
                break;
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_POSTMESSAGE);
        }
    }
    DispatchWaitingReplies(window);
}

bool DdeClient::StartHotLink(std::string_view item, std::function<void(const std::string&)> onText,
                             DWORD timeoutMs) {
    if (!connected()) return false;
    SettleConversation();
    onText_ = std::move(onText);
    DdeString i(instance_.id(), item);
    return ::DdeClientTransaction(nullptr, 0, conv_, i.get(), CF_TEXT, XTYP_ADVSTART, timeoutMs, nullptr) != nullptr;
}

HDDEDATA CALLBACK DdeClient::Callback(UINT type, UINT, HCONV conv, HSZ, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    for (auto& [id, self] : Clients()) {
        if (self->conv_ != conv || conv == nullptr) continue;
        if (type == XTYP_DISCONNECT) {
            self->disconnected_ = true;
            return nullptr;
        }
        if (type == XTYP_ADVDATA) {
            if (self->onText_) self->onText_(DdeDataText(data));
            return reinterpret_cast<HDDEDATA>(DDE_FACK);
        }
    }
    return nullptr;
}

}  // namespace tavrix::win
