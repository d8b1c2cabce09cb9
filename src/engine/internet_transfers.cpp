/*
 * Runs an event's HTTP download, FTP upload or FTP download, using InternetApi for the network and
 * FileSystem for local files. Each transfer first takes the session slot through OwnSession and
 * loads the event's parameters with LoadInetSettings. It then works through a TransferRun, which
 * carries status texts, logging, waits, and the pause and abort tests. At the end it clears
 * gTransferRunning, closes the session with CloseInternet and reports the outcome. CloseInternet
 * stamps the close time, and the next OpenInternet waits out about ten seconds after it before
 * opening a new session.
 */
#include "engine/internet_transfers.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/event_fields.h"
#include "core/event_log.h"
#include "core/event_table.h"
#include "core/path_routines.h"
#include "core/text_compare.h"
#include "core/wait_seconds.h"
#include "engine/ftp_names.h"

namespace tavrix {
namespace {

// Extensions that make a file a text transfer when the event leaves the type to the file. They are
// compared exactly with what FileExtension returns.
constexpr std::array<std::string_view, 24> kTextExtensions = {
    "biz", "txt", "ini", "log", "lst", "csv",  "css", "dic", "nfo", "htm", "html", "htw",
    "mht", "mhtml", "shtml", "diz", "js", "sql", "scp", "php", "php3", "asp", "cgi", "pl"};

// Bytes asked for by each HTTP read; HttpDownload's buffer has this size.
constexpr std::size_t kHttpReadSize = 2048;
// Bytes asked for by each FTP read in downloadOne.
constexpr std::size_t kFtpReadSize = 1024;
// Uploads go in whole blocks of this size, then one shorter write for the rest: 250 bytes go as
// 100, 100, then 50.
constexpr std::size_t kUploadBlock = 100;
// After the plain name, downloadOne tries name(0) through name(127); if all of them exist it gives
// up with kErrFileExists.
constexpr int kMaxNumberedNames = 128;
// Shown and logged at most once per OpenInternet call, when it has to wait after a recent close.
constexpr std::string_view kWaitText = "Previous TCP connection.  Waiting a few seconds...";
// Appended to the desktop path when a download falls back to the desktop.
constexpr std::string_view kDownloadFolder = "QV-Download";
constexpr std::string_view kHttpReadFailed = "Err: File download error, download aborted.";
constexpr std::string_view kOpenFtpFileFailed = "Err: Unable to open file on FTP server ";
// Goes before the local error's description when an upload fails on a local file.
constexpr std::string_view kRunTimeFailurePrefix = "Err: Unable to upload to FTP. ";
// Goes before the local error's description when an FTP download fails on the local side.
constexpr std::string_view kDownloadFailurePrefix = "Err: Unable to download from FTP. ";

// Each transfer owns the session slot while it runs. One nested in another's
// pumping gets an empty slot, so it neither reuses nor closes the outer's
// handles, nor loads its parameters over the outer's; when it ends, its own
// handles are closed and the outer finds its slot, and its running flag, as
// it left them.
class OwnSession {
public:
    // nested_ is read before the count goes up, so only a transfer started while none runs is the
    // outer one. A nested one sets the outer's state and running flag aside, then starts from an
    // empty slot. Only the last close time is carried over, so its own OpenInternet still waits
    // after the outer's close.
    OwnSession(Core& core, InternetServices& inet)
        : core_(core), inet_(inet), nested_(inet.transfersActive > 0) {
        ++inet_.transfersActive;
        if (!nested_) return;
        outer_ = std::move(inet_.state);
        outerRunning_ = core_.engine.gTransferRunning;
        inet_.state = InternetSessionState{};
        inet_.state.gLastInetClose = outer_.gLastInetClose;
    }
    ~OwnSession() {
        --inet_.transfersActive;
        if (!nested_) return;
        InternetSessionState& mine = inet_.state;
        // Only a nested transfer closes its handles here; the outer one relies on its own
        // CloseInternet.
        if (mine.gInetConnection != 0) inet_.api.Close(mine.gInetConnection);
        if (mine.gInetSession != 0) inet_.api.Close(mine.gInetSession);
        // The nested slot's password is wiped before that state is dropped.
        std::fill(mine.params.Password.begin(), mine.params.Password.end(), '\0');
        // A close time left in the nested slot replaces the outer's. That time is either the one
        // carried in or the nested transfer's own later close. If the nested wait cleared it, the
        // outer's time stays as it was.
        const auto lastClose = mine.gLastInetClose;
        inet_.state = std::move(outer_);
        if (lastClose) inet_.state.gLastInetClose = lastClose;
        // Each transfer sets gTransferRunning to false when it ends, so the outer's flag is put
        // back here.
        core_.engine.gTransferRunning = outerRunning_;
    }
    OwnSession(const OwnSession&) = delete;
    OwnSession& operator=(const OwnSession&) = delete;

private:
    Core& core_;
    InternetServices& inet_;
    const bool nested_;
    // The outer transfer's state while a nested one holds the slot; only filled when nested_.
    InternetSessionState outer_;
    bool outerRunning_ = false;
};

// What the three transfers share: where texts go, waits, the pause and abort
// tests, and the common destination rule.
class TransferRun {
public:
    // p_ binds to the params in the slot. It stays valid because OwnSession, constructed before
    // this object, has already put this transfer's state in place. runner_ is read once, at the
    // start.
    TransferRun(Core& core, InternetServices& inet, int index)
        : core_(core), inet_(inet), p_(inet.state.params), index_(index), runner_(core.mode.isRunner) {}
    // The plain password is held only while a transfer uses it.
    ~TransferRun() {
        // This wipes the params in the slot, which hold the password that LoadInetSettings loaded.
        std::fill(p_.Password.begin(), p_.Password.end(), '\0');
        p_.Password.clear();
    }
    TransferRun(const TransferRun&) = delete;
    TransferRun& operator=(const TransferRun&) = delete;

    // Nothing starts while the program exits, nor for an event it does not hold.
    static bool Starts(Core& core, InternetServices& inet, int index) {
        // LoadInetSettings also clears the params. Starts is called after OwnSession, so the load
        // goes into this transfer's own slot.
        return !core.gExiting && LoadInetSettings(core, inet, index);
    }

    Core& core_;
    InternetServices& inet_;
    InetParams& p_;
    const int index_;
    const bool runner_;

    void Show(const std::string& text) { inet_.status.SetActivityText(text); }
    void Log(const std::string& text, int kind = kLogInfo) { WriteLog(core_, index_, std::string_view(text), kind); }
    // Texts logged through this get a "[DT]" prefix.
    void LogDt(const std::string& text, int kind = kLogInfo) { Log("[DT]" + text, kind); }
    // The runner has no error line: its failures go to its status text.
    void ReportFailure(const std::string& text) {
        // gErrorMessage is set in both cases. The error line also shows gErrorHint after it, and
        // FtpUpload's notification reads gErrorMessage.
        core_.gErrorMessage = text;
        if (runner_)
            inet_.status.SetActivityText(text);
        else
            inet_.status.SetErrorLine(core_.gErrorMessage + core_.gErrorHint);
    }
    void Pump() {
        // Without a pump service, Pump and Wait do nothing, and Wait returns at once.
        if (core_.svc.pump) core_.svc.pump->PumpPending();
    }
    void Wait(double seconds) {
        if (core_.svc.pump) WaitSeconds(core_, *core_.svc.pump, seconds);
    }
    void Busy(bool busy) {
        // The busy pointer is changed only outside the runner, and only when that callback is set.
        if (!runner_ && inet_.busyPointer) inet_.busyPointer(busy);
    }
    // A paused runner keeps its transfer where it is, still answering messages.
    void IdleWhilePaused() {
        // Pumps messages and sleeps 100 ms per round until the pause ends or the program exits.
        // Outside the runner, or without a paused callback, it returns at once.
        if (!runner_ || !inet_.paused) return;
        while (inet_.paused() && !core_.gExiting) {
            Pump();
            if (core_.svc.pump) core_.svc.pump->SleepMs(100);
        }
    }
    // The runner has no activity line to abort from; only its shutdown stops it.
    bool KeepGoing() const { return !core_.gExiting && (runner_ || core_.engine.gTransferRunning); }
    bool UserAborted() const { return !runner_ && !core_.engine.gTransferRunning; }

    // An unusable DownloadDir falls back to the desktop. False when that is
    // missing too; `text` says which happened.
    bool ChooseDestination(std::string& text, bool& desktop, std::string_view fallbackText) {
        FileSystem& fs = *core_.svc.fs;
        if (!p_.DownloadDir.empty() && DirExists(fs, p_.DownloadDir)) return true;
        text = "Err: Destination directory (" + p_.DownloadDir + ") does not exist.";
        const std::string desk = inet_.folders.DesktopFolder();
        // An empty desktop path stays empty, so the test below fails and the destination is
        // refused.
        p_.DownloadDir = desk.empty() ? desk : JoinPath(desk, "");
        if (p_.DownloadDir.empty() || !DirExists(fs, p_.DownloadDir)) {
            text += "  Exiting.";
            Log(text);
            return false;
        }
        text += fallbackText;
        Log(text);
        desktop = true;
        return true;
    }
    // Downloads into the desktop go into a folder of their own when it can be had.
    void UseDesktopDownloadFolder() {
        FileSystem& fs = *core_.svc.fs;
        // kDownloadFolder is appended without a separator of its own. This runs only after
        // ChooseDestination set DownloadDir from JoinPath(desk, "").
        const std::string folder = p_.DownloadDir + std::string(kDownloadFolder);
        if (!DirExists(fs, folder)) inet_.folders.CreateFolder(folder);
        // If the folder could not be made, the desktop itself stays the destination.
        if (DirExists(fs, folder)) p_.DownloadDir = folder;
    }
    // Opens the session and the FTP connection; "" or the failure text.
    std::string ConnectFtp(std::string_view connectFailure) {
        auto& st = inet_.state;
        // OpenInternet may first wait after a recent close. The server name is checked only once a
        // session is open.
        if (OpenInternet(core_, inet_) == 0) return "Err: Unable to open Internet connection.";
        if (p_.FtpServer.empty()) return "Err: FTP server name not specified.";
        // On success the connection stays in the slot, where CloseInternet closes it at the end of
        // the transfer.
        st.gInetConnection = inet_.api.ConnectFtp(st.gInetSession, p_.FtpServer, p_.User, p_.Password, p_.FtpFlags);
        if (st.gInetConnection == 0) return std::string(connectFailure);
        st.gFtpConnected = true;
        return std::string();
    }
    bool WriteAll(InetHandle file, const char* data, std::size_t size) {
        std::size_t written = 0;
        // A short write counts as a failure; the remainder is not retried.
        return inet_.api.WriteData(file, data, size, written) && written == size;
    }
};

// Up to ten redirects are followed; an eleventh redirect answer ends the request with
// tooManyRedirects.
constexpr int kMostRedirects = 10;

bool IsRedirect(long status) {
    // Only these statuses are followed; any other 3xx answer, such as 304, is left to
    // IsFileAnswer, which refuses it.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool IsWebUrl(std::string_view url) {
    // Only the first eight characters are lowered, which is enough for both prefixes; rfind at
    // position 0 is a prefix test.
    const std::string lower = LowerText(url.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// A status of 0 is no HTTP answer (another scheme); a 3xx left over is a
// redirect that was not followed.
bool IsFileAnswer(long status, std::string_view url) {
    // With status 0, any address not starting with "http" counts as a file, and an http address
    // does not. 204 and 205 are refused because those answers carry no body.
    if (status == 0) return LowerText(url.substr(0, 4)) != "http";
    return status >= 200 && status < 300 && status != 204 && status != 205;
}

std::string ReceivedOf(std::uint64_t got, std::uint64_t whole) {
    return "Only " + std::to_string(got) + " of " + std::to_string(whole) + " bytes were received.";
}

class FtpHandle {
public:
    // Closes the handle when it leaves scope. Close sets the handle to 0, so the destructor does
    // not close it a second time.
    FtpHandle(InternetApi& api, InetHandle h) : api_(api), h_(h) {}
    ~FtpHandle() { Close(); }
    FtpHandle(const FtpHandle&) = delete;
    FtpHandle& operator=(const FtpHandle&) = delete;
    InetHandle get() const { return h_; }
    void Close() {
        if (h_ != 0) api_.Close(h_);
        h_ = 0;
    }

private:
    InternetApi& api_;
    InetHandle h_;
};

}  // namespace

// The default test takes only ASCII names; the handle is not used.
bool InternetApi::TakesName(InetHandle, const std::string& name) { return IsAsciiName(name); }

std::optional<std::string> FilePathPastDevices(const std::string& folder, const std::string& name) {
    const std::string path = folder + name;
    if (!IsDeviceName(name) || path.rfind("\\\\?\\", 0) == 0) return path;
    if (path.size() > 2 && path[1] == ':' && path[2] == '\\') return "\\\\?\\" + path;
    if (path.rfind("\\\\", 0) == 0) return "\\\\?\\UNC\\" + path.substr(2);
    return std::nullopt;
}

bool IsTextExtension(std::string_view fileName) {
    const std::string ext = FileExtension(fileName);
    return std::find(kTextExtensions.begin(), kTextExtensions.end(), ext) != kTextExtensions.end();
}

int FtpTransferType(const InetParams& params, std::string_view fileName) {
    // An explicit ASCII or binary type from the event wins; any other value, such as the 0 from
    // empty options, picks the type by extension.
    if (params.TransferType == kTransferAscii || params.TransferType == kTransferBinary) return params.TransferType;
    return IsTextExtension(fileName) ? kTransferAscii : kTransferBinary;
}

// Keeps what follows the last slash or backslash, replaces control characters and :*?"<>| with
// '_', and strips trailing dots and blanks. A device name gets a leading '_'. So "dir/a?b.txt."
// becomes "a_b.txt", while ".." becomes "", which callers treat as no usable name.
std::string SafeLocalName(std::string_view remoteName) {
    const auto cut = remoteName.find_last_of("/\\");
    std::string name(cut == std::string_view::npos ? remoteName : remoteName.substr(cut + 1));
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || std::string_view(":*?\"<>|").find(c) != std::string_view::npos) c = '_';
    }
    // The system drops trailing dots and blanks, which would turn ".." back into a parent.
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    if (name.empty()) return name;
    if (IsDeviceName(name)) name.insert(0, "_");
    return name;
}

// "readme" with k 2 gives "readme(2)". When FileExtension gives "gz", "a.tar.gz" with k 2 gives
// "a(2).tar.gz": "a", then "(2)", then ".tar", then "." and the extension.
std::string NumberedLocalName(std::string_view remoteName, int k) {
    const auto dot = remoteName.find('.');
    const std::string number = std::string("(").append(std::to_string(k)).append(")");
    if (dot == std::string_view::npos) return std::string(remoteName) + number;
    // The number goes before the first dot and the extension is written in
    // lower case; the parts between stay as they are ("a.tar.gz" keeps "tar").
    const auto last = remoteName.rfind('.');
    return std::string(remoteName.substr(0, dot)) + number + std::string(remoteName.substr(dot, last - dot)) + "." +
           FileExtension(remoteName);
}

std::string CompleteUrl(std::string_view url) {
    std::string out(url);
    if (LowerText(out.substr(0, 4)) == "www.") out.insert(0, "http://");
    if (out.find("www.") == std::string::npos && out.find("http://") == std::string::npos) out.insert(0, "http://www.");
    return out;
}

// The event index is stored and the params cleared before any test, so a failed load leaves empty
// params. Loading fails for an index outside EventTable or when there is no secrets service.
bool LoadInetSettings(Core& core, InternetServices& inet, int eventIndex) {
    auto& st = inet.state;
    st.gInetEventIndex = eventIndex;
    st.params = InetParams{};
    if (eventIndex < 0 || std::size_t(eventIndex) >= core.EventTable.size() || !core.svc.secrets) return false;
    const EventRecord& e = core.EventTable[std::size_t(eventIndex)];
    InetParts parts = ParseInetParams(e[fldInetParams], *core.svc.secrets);
    InetParams& p = st.params;
    p.EmailAddress = std::move(parts.EmailAddress);
    p.HttpUrl = std::move(parts.HttpUrl);
    p.FtpServer = std::move(parts.FtpServer);
    p.User = std::move(parts.User);
    p.Password = std::move(parts.Password);
    // The parsed copy of the password is overwritten once it has been moved into the params.
    std::fill(parts.Password.begin(), parts.Password.end(), '\0');
    p.LocalFile = std::move(parts.LocalFile);
    p.FtpDir = std::move(parts.FtpDir);
    p.DownloadDir = std::move(parts.DownloadDir);
    p.Proxy = std::move(parts.Proxy);
    // The switch field "1" selects passive FTP.
    p.FtpFlags = e[fldSwitch] == "1" ? kInternetFlagPassive : 0;
    const std::string& options = e[fldOptions];
    // A leading digit in the options is the transfer type; no digit gives 0, which lets
    // FtpTransferType choose by extension.
    p.TransferType = !options.empty() && std::isdigit(static_cast<unsigned char>(options[0])) ? options[0] - '0' : 0;
    return true;
}

// Returns the slot's session handle, or 0 when none could be opened. waitOutlastsClose is cleared
// on every call. It is set only when a wait would run past inet.closingBy, and then nothing is
// opened.
InetHandle OpenInternet(Core& core, InternetServices& inet) {
    auto& st = inet.state;
    bool told = false;
    inet.waitOutlastsClose = false;
    // The wait holds however this was reached: a Run Now from inside another
    // wait's pumping, whose own waits return at once, must wait too. A session
    // closed meanwhile by a transfer in this wait's pumping starts it anew.
    while (st.gLastInetClose && !core.gExiting) {
        // elapsed is whole seconds since the last close; at 10 or more the wait is over. A close 3
        // s ago gives elapsed 3 and a wait of 11 - 3 = 8 s.
        const auto elapsed = static_cast<long>((core.svc.clock->TickMs() - *st.gLastInetClose) / 1000);
        if (elapsed >= 10) break;
        // A close's few seconds are not spent on a wait that would end after them.
        if (inet.closingBy && core.svc.clock->TickMs() + std::uint64_t(11 - elapsed) * 1000 > *inet.closingBy) {
            inet.waitOutlastsClose = true;
            return 0;
        }
        if (!told) {
            if (!core.mode.isRunner) inet.status.SetActivityText(std::string(kWaitText));
            WriteLog(core, st.gInetEventIndex, std::string_view("[DT]" + std::string(kWaitText)), kLogInfo);
            told = true;
        }
        // Without a pump there is no way to wait, so the session opens at once.
        if (!core.svc.pump) break;
        const auto closedAt = *st.gLastInetClose;
        const double seconds = double(11 - elapsed);
        bool ownGuard = false;
        WaitSecondsGuarded(core, *core.svc.pump, seconds, ownGuard);
        // Once closingBy is set, no further wait is started and the session opens now.
        if (inet.closingBy) break;
        // The close time is cleared only if it is still the one waited after. A newer close, made
        // by a transfer run during the pumping, is measured again on the next round.
        if (st.gLastInetClose == closedAt) st.gLastInetClose.reset();
    }
    // A second user of the slot (the notification upload) shares the open session.
    if (st.gInetSession == 0) {
        const std::string& proxy = st.params.Proxy;
        // A proxy of "None" means no proxy and is passed as an empty string.
        st.gInetSession = inet.api.Open(kInternetAgent, proxy == "None" ? std::string() : proxy);
    }
    if (core.svc.pump) core.svc.pump->PumpPending();
    return st.gInetSession;
}

// Closes the connection before the session and zeroes both. The close time is stamped even when
// nothing was open, because every transfer that started ends here. The next OpenInternet waits
// after that time.
void CloseInternet(Core& core, InternetServices& inet) {
    auto& st = inet.state;
    if (st.gInetConnection != 0) inet.api.Close(st.gInetConnection);
    if (st.gInetSession != 0) inet.api.Close(st.gInetSession);
    st.gInetConnection = 0;
    st.gInetSession = 0;
    st.gFtpConnected = false;
    if (core.svc.pump) core.svc.pump->PumpPending();
    st.gLastInetClose = core.svc.clock->TickMs();
}

// Uses a session of its own, with no proxy and no wait, and leaves the slot untouched. The url is
// rewritten in place, so the caller sees the completed address. The result is true only when
// OpenUrl gave a handle.
bool IsUrlAvailable(Core&, InternetServices& inet, std::string& url) {
    url = CompleteUrl(url);
    const InetHandle session = inet.api.Open(kInternetAgent, std::string());
    if (session == 0) return false;
    const InetHandle handle = inet.api.OpenUrl(session, url);
    if (handle != 0) inet.api.Close(handle);
    inet.api.Close(session);
    return handle != 0;
}

// The do/while(false) lets each check break out with its text; the shared ending after it runs for
// every transfer that started. Outcome Failed goes to ReportFailure, while Done and Stopped go to
// the activity line.
void HttpDownload(Core& core, InternetServices& inet, int eventIndex) {
    OwnSession own(core, inet);
    if (!TransferRun::Starts(core, inet, eventIndex)) return;
    TransferRun run(core, inet, eventIndex);
    InetParams& p = run.p_;
    auto& st = inet.state;

    enum class Outcome { Done, Failed, Stopped };  // Stopped: an Err: text on the activity line
    Outcome outcome = Outcome::Failed;
    std::string text;
    do {
        if (p.HttpUrl.empty()) {
            text = "No internet address!";
            break;
        }
        if (OpenInternet(core, inet) == 0) {
            text = "Unable to create Internet connection";
            break;
        }
        const std::string fileName = SafeLocalName(UrlFilePart(p.HttpUrl));
        bool desktop = false;
        // A refused destination leaves its error in text, and the outcome stays Failed.
        if (!run.ChooseDestination(text, desktop, "  We will download to the Desktop.")) break;
        if (fileName.empty()) {
            text = "Err: No file name in " + p.HttpUrl;
            break;
        }
        // One request at a time, each redirect counted: a server that sends
        // the program round in circles is left after a few.
        std::string at = p.HttpUrl;
        long status = 0;
        int redirects = 0;
        bool tooManyRedirects = false;
        for (;;) {
            // Each hop opens on the same session. The last handle stays in the slot for
            // CloseInternet.
            st.gInetConnection = inet.api.OpenUrl(st.gInetSession, at);
            if (st.gInetConnection == 0) break;
            status = inet.api.HttpStatus(st.gInetConnection);
            if (!IsRedirect(status)) break;
            // Only to another web address; file: and ftp: stay refused.
            const std::string next = inet.api.RedirectTarget(st.gInetConnection);
            // A redirect to a non-web address, or the program's exit, ends the loop with the 3xx
            // status still held. IsFileAnswer then refuses that status.
            if (!IsWebUrl(next) || core.gExiting) break;
            if (redirects == kMostRedirects) {
                tooManyRedirects = true;
                break;
            }
            ++redirects;
            inet.api.Close(st.gInetConnection);
            st.gInetConnection = 0;
            at = next;
        }
        if (st.gInetConnection == 0) {
            text = "Could not open location " + p.HttpUrl;
            break;
        }
        if (tooManyRedirects) {
            text = "Could not open location " + p.HttpUrl + " (more than " + std::to_string(kMostRedirects) +
                   " redirects)";
            break;
        }
        // Only a success with a body is the file: an error page, a redirect
        // that was not followed or an empty answer must not be saved as it.
        const std::string noBody = "Could not open location " + p.HttpUrl + " (HTTP status " +
                                   std::to_string(status) + ", no body)";
        // at is the address where the chain ended, so the scheme test for status 0 looks at that
        // address.
        if (!IsFileAnswer(status, at)) {
            text = "Could not open location " + p.HttpUrl + " (HTTP status " + std::to_string(status) + ")";
            break;
        }
        // With no announced length, only a read of zero bytes marks the end of the body.
        const std::optional<std::uint64_t> announced = inet.api.AnnouncedLength(st.gInetConnection);
        if (announced && *announced == 0) {
            text = noBody;
            break;
        }
        // Set only now, so that KeepGoing and UserAborted mean something while the body is read.
        core.engine.gTransferRunning = true;
        run.LogDt("URL: " + p.HttpUrl);
        if (desktop) run.UseDesktopDownloadFolder();
        const std::string target = JoinPath(p.DownloadDir, fileName);

        // The body goes to a temporary beside the target as it comes, and
        // replaces the target only when its framing says it is all there.
        std::array<char, kHttpReadSize> buffer{};
        std::uint64_t received = 0;
        bool readFailed = false;
        bool ended = false;
        // WriteAtomicallyInParts calls this for each part; an empty view ends the parts, and the
        // flags record why. ended means the body finished; readFailed means a read failed. Neither
        // flag means the transfer was stopped.
        const auto next = [&]() -> std::string_view {
            if (!run.KeepGoing()) return std::string_view();
            // Every announced byte came: the body ends, whatever follows it.
            if (announced && received >= *announced) {
                ended = true;
                return std::string_view();
            }
            std::size_t got = 0;
            if (!inet.api.ReadData(st.gInetConnection, buffer.data(), buffer.size(), got)) {
                readFailed = true;
                return std::string_view();
            }
            if (got == 0) {
                ended = true;
                return std::string_view();
            }
            // The answer is cut at the announced length. With 5000 announced and 4096 received, a
            // 2048-byte read keeps only 904 bytes.
            if (announced) got = std::size_t(std::min<std::uint64_t>(got, *announced - received));
            received += got;
            run.Pump();
            run.Show("Downloading " + fileName + ", " + std::to_string(received) + " bytes read.");
            run.IdleWhilePaused();
            return std::string_view(buffer.data(), got);
        };
        const auto whole = [&] {
            // Decides whether the temporary replaces the target. The body must have ended
            // normally, without a stop, with at least one byte, and with exactly the announced
            // length when one was given.
            return ended && !readFailed && run.KeepGoing() && received > 0 && (!announced || received == *announced);
        };
        const ErrorInfo saved = core.svc.fs->WriteAtomicallyInParts(target, next, whole);
        // Checked first, so an abort is reported as such even when the save also failed.
        if (run.UserAborted()) {
            text = "User aborted download";
            break;
        }
        // A shutdown leaves a part of the file: it must not replace a whole one.
        if (readFailed || core.gExiting || (ended && announced && received != *announced)) {
            text = std::string(kHttpReadFailed);
            if (announced) text += " " + ReceivedOf(received, *announced);
            outcome = Outcome::Stopped;
            break;
        }
        // An empty body with no announced length.
        if (ended && received == 0) {
            text = noBody;
            break;
        }
        if (saved.failed()) {
            text = "Err: Unable to save " + target + "." + FormatErrorText(saved, "HttpDownload");
            break;
        }
        text = "Downloaded: " + fileName + " to " + p.DownloadDir;
        outcome = Outcome::Done;
    } while (false);

    core.engine.gTransferRunning = false;
    CloseInternet(core, inet);
    if (outcome == Outcome::Failed)
        run.ReportFailure(text);
    else
        run.Show(text);
    // The runner logs every outcome other than Done as an error; everything else is logged as
    // information.
    run.LogDt(text, run.runner_ && outcome != Outcome::Done ? kLogError : kLogInfo);
    run.Busy(false);
    run.Wait(0.5);
}

void FtpUpload(Core& core, InternetServices& inet, int eventIndex) {
    OwnSession own(core, inet);
    if (!TransferRun::Starts(core, inet, eventIndex)) return;
    TransferRun run(core, inet, eventIndex);
    InetParams& p = run.p_;
    auto& st = inet.state;
    FileSystem& fs = *core.svc.fs;
    run.Busy(true);

    bool failed = false;
    std::string text;      // the failure text, once failed
    std::string current;   // the last file's outcome
    ErrorInfo pending;     // a local failure passed over on the way
    // The first failure's text is kept; later failures only keep failed set.
    auto fail = [&](std::string t) {
        if (!failed) text = std::move(t);
        failed = true;
    };
    auto stopText = [&] {
        return run.runner_ ? std::string("Err: Upload stopped, the program is exiting.") : std::string("User aborted upload");
    };
    do {
        const std::string refused =
            run.ConnectFtp("Err: Unable to connect to FTP server.  Could be invalid/unreachable address, or bad username/password");
        if (!refused.empty()) {
            fail(refused);
            break;
        }
        if (p.LocalFile.empty()) {
            fail("Err: No file(s) selected to upload!");
            break;
        }
        if (!FileExists(fs, p.LocalFile)) {
            fail("Err: Upload file (" + p.LocalFile + ") does not exist!");
            break;
        }
        // The folder name must pass TakesName before the server is asked to change to it.
        if (!p.FtpDir.empty() && !inet.api.TakesName(st.gInetConnection, p.FtpDir)) {
            fail(NameRefusedText("Err: ", p.FtpDir));
            break;
        }
        if (!p.FtpDir.empty() && !inet.api.SetFtpFolder(st.gInetConnection, p.FtpDir)) {
            fail("Err: Unable to set FTP directory to " + p.FtpDir);
            break;
        }
        // The listed names are joined to the folder part of LocalFile.
        const std::vector<std::string> names = inet.folders.ListFiles(p.LocalFile);
        const std::string folder = PathPart(p.LocalFile);
        core.engine.gTransferRunning = true;
        // lastShown is not reset between files, while sent starts again at 0 for each file.
        std::int64_t lastShown = 0;  // kept across the files of one run
        bool stop = false;
        std::string skipped;  // the last file left out
        for (const std::string& name : names) {
            if (!run.KeepGoing()) {
                fail(stopText());
                break;
            }
            const std::optional<std::string> source = FilePathPastDevices(folder, name);
            if (!source) {
                run.LogDt("Upload: " + name + " skipped, its name is a device's");
                skipped = name;
                continue;
            }
            if (!inet.api.TakesName(st.gInetConnection, name)) {
                fail(NameRefusedText("Err: ", name));
                break;
            }
            // Read before the server's copy is replaced, so a file that cannot be read replaces nothing.
            std::string bytes;
            // A local read failure sets pending and leaves the loop without calling fail. The
            // ending then turns it into the failure text, with kRunTimeFailurePrefix.
            pending = fs.ReadAll(*source, bytes);
            if (pending.failed()) break;
            FtpHandle remote(inet.api,
                             inet.api.OpenFtpFile(st.gInetConnection, name, true, FtpTransferType(p, name)));
            if (remote.get() == 0) {
                fail("Err: Unable to create file on FTP server");
                break;
            }
            run.LogDt("Upload: " + name + " to " + p.FtpServer);
            std::int64_t sent = 0;
            // The whole-block part of the file: 250 bytes give 200 here and a rest of 50.
            const std::size_t whole = bytes.size() / kUploadBlock * kUploadBlock;
            for (std::size_t at = 0; at < whole; at += kUploadBlock) {
                if (!run.KeepGoing()) {
                    fail(stopText());
                    stop = true;
                    break;
                }
                if (!run.WriteAll(remote.get(), bytes.data() + at, kUploadBlock)) {
                    // A write refused after the user aborted is reported with the stop text
                    // instead of as a write error.
                    fail(run.UserAborted() ? stopText() : std::string("Err: FTP file write error, upload aborted."));
                    stop = true;
                    break;
                }
                run.Pump();
                sent += std::int64_t(kUploadBlock);
                // The runner shows progress after every block; otherwise it is shown after more
                // than 2048 bytes since the last display.
                if (run.runner_ || sent - lastShown > 2048) {
                    run.Show("Uploaded: " + std::to_string(sent / 1024) + "kb");
                    lastShown = sent;
                }
                run.IdleWhilePaused();
            }
            if (stop) break;
            bool lastWritten = true;
            if (const std::size_t rest = bytes.size() - whole; rest > 0) {
                if (!run.KeepGoing()) {
                    fail(stopText());
                    break;
                }
                lastWritten = run.WriteAll(remote.get(), bytes.data() + whole, rest);
                if (lastWritten) sent += std::int64_t(rest);
                // A failed last write without an abort marks the run failed, but the loop goes on
                // to the next file.
                if (!lastWritten && run.UserAborted()) {
                    fail(stopText());
                    break;
                }
            }
            if (lastWritten) {
                current = "Upload " + name + " complete";
            } else {
                current = "Err: Unable to upload file";
                fail(current);
            }
            if (!run.runner_) {
                run.Show("Uploaded " + name + ": (" + std::to_string(sent / 1024) + "kb)");
            } else if (sent - lastShown > 1024) {
                run.Show(std::to_string(sent / 1024) + "kb");
                lastShown = sent;
            }
            // Each remote file is closed before the next one is opened.
            remote.Close();
            run.Pump();
            run.IdleWhilePaused();
        }
        // Only the last skipped name is named in the text.
        if (!skipped.empty()) fail("Err: Unable to upload " + skipped + ", its name is a device's");
    } while (false);

    core.engine.gTransferRunning = false;
    CloseInternet(core, inet);
    run.Busy(false);
    // A local failure replaces any text set earlier.
    if (pending.failed()) {
        failed = true;
        text = std::string(kRunTimeFailurePrefix) + pending.description;
    }
    if (failed) {
        run.ReportFailure(text);
    } else if (run.runner_ && !current.empty()) {
        text = current;
        run.Show(text);
    } else {
        text = "Upload complete";
    }
    run.Wait(0.1);
    run.LogDt(text, run.runner_ && failed ? kLogError : kLogInfo);

    // eventIndex is valid here because Starts succeeded. The message uses gErrorMessage, which
    // ReportFailure just set.
    if (failed)
        NotifyError(core, inet.notifier, "QV Notify: Event Error",
                    "Event #" + std::to_string(eventIndex) + " (" +
                        core.EventTable[std::size_t(eventIndex)][fldDescription] + ") - " + core.gErrorMessage);
}

void FtpDownload(Core& core, InternetServices& inet, int eventIndex) {
    OwnSession own(core, inet);
    if (!TransferRun::Starts(core, inet, eventIndex)) return;
    TransferRun run(core, inet, eventIndex);
    InetParams& p = run.p_;
    auto& st = inet.state;
    FileSystem& fs = *core.svc.fs;
    run.Busy(true);

    std::string text;
    // A local failure set here, including one from downloadOne, goes to the error line at the end,
    // with kDownloadFailurePrefix.
    ErrorInfo pending;  // a local failure: ends the download and goes to the error line

    struct FileResult {
        std::string localName;
        std::uint64_t length = 0;
        bool whole = false;  // the data ended, every byte of it is in the file
    };
    // One remote file into a new local file, never over one that exists. It
    // arrives in a temporary beside it and takes its name only once whole:
    // an abort, a shutdown or a cut leaves nothing behind.
    auto downloadOne = [&](const std::string& remoteName, InetHandle remote, std::optional<std::uint64_t> listedSize) {
        FileResult r;
        const std::string safe = SafeLocalName(remoteName);
        // An empty safe name means the remote name has nothing usable, and it fails as
        // kErrPathFileAccess.
        if (safe.empty()) {
            pending = MakeError(kErrPathFileAccess);
            return r;
        }
        r.localName = safe;
        for (int k = 0; FileExists(fs, JoinPath(p.DownloadDir, r.localName)); ++k) {
            if (k == kMaxNumberedNames) {
                pending = MakeError(kErrFileExists);
                return r;
            }
            r.localName = NumberedLocalName(safe, k);
        }
        const std::string path = JoinPath(p.DownloadDir, r.localName);
        std::string partial;
        // partial starts empty to force the first round. The first "~tvxdown<k>-" name that does
        // not exist is used.
        for (int k = 0; partial.empty() || FileExists(fs, partial); ++k)
            partial = JoinPath(p.DownloadDir, "~tvxdown" + std::to_string(k) + "-" + r.localName);
        pending = fs.CreateEmpty(partial);
        std::array<char, kFtpReadSize> buffer{};
        while (!pending.failed() && run.KeepGoing()) {
            std::size_t got = 0;
            if (!inet.api.ReadData(remote, buffer.data(), buffer.size(), got)) {
                // A call given up for an abort or the exit is no read error.
                if (run.KeepGoing()) pending = MakeError(kErrDeviceIo, "FTP file read error");
                break;
            }
            if (got == 0) {
                r.whole = true;
                break;
            }
            pending = fs.Append(partial, std::string_view(buffer.data(), got));
            if (pending.failed()) break;
            r.length += got;
            // Outside the runner, progress is shown after every read.
            if (!run.runner_) run.Show("Downloading " + r.localName + ", " + FormatSize(float(r.length)));
            run.Pump();
            run.IdleWhilePaused();
        }
        // A text transfer may change the length on the way; a binary one that
        // brings less than the listing said was cut.
        if (r.whole && listedSize && FtpTransferType(p, remoteName) == kTransferBinary && r.length < *listedSize) {
            r.whole = false;
            pending = MakeError(kErrDeviceIo, "FTP file read error. " + ReceivedOf(r.length, *listedSize));
        }
        // The rename happens only for a whole file. A cut, a stop or any failure removes the
        // temporary instead.
        if (r.whole && !pending.failed()) pending = fs.Rename(partial, path);
        if (!r.whole || pending.failed()) {
            r.whole = false;
            fs.Remove(partial);
        }
        return r;
    };
    // The whole file or, when it was stopped, what stopped it.
    auto stoppedText = [&] {
        return run.UserAborted() ? std::string("User aborted download")
                                 : std::string("Err: Download stopped, the program is exiting.");
    };

    do {
        bool desktop = false;
        // On success, text may hold the fallback note; ConnectFtp's result replaces it just below.
        if (!run.ChooseDestination(text, desktop, "  We will download to the desktop.")) break;
        if (!run.runner_) {
            run.Show("Opening ftp connection...");
            run.Wait(0.1);
        }
        // An empty text means connected.
        text = run.ConnectFtp("Err: Unable to connect to FTP server.");
        if (!text.empty()) break;
        if (!run.runner_) {
            run.Show("Connected to " + p.FtpServer);
            run.LogDt("Connected to " + p.FtpServer);
        }
        if (p.FtpDir.empty()) {
            st.gFtpConnected = false;
            text = "Err: No file specified to download from FTP server.";
            break;
        }
        // FtpDir holds the remote folder and the file name together, and they are split here.
        const std::string folder = UrlPathPart(p.FtpDir);
        const std::string name = UrlFilePart(p.FtpDir);
        // Both parts must pass TakesName before either is used.
        if (!inet.api.TakesName(st.gInetConnection, folder) || !inet.api.TakesName(st.gInetConnection, name)) {
            text = NameRefusedText("Err: ", p.FtpDir);
            break;
        }
        // An empty folder part is never a folder to change to.
        if (folder.empty() || !inet.api.SetFtpFolder(st.gInetConnection, folder)) {
            text = "Err: Unable to set FTP directory to " + folder;
            break;
        }
        if (!run.runner_) run.Show("Set FTP directory to " + folder);
        run.LogDt("Set FTP directory to " + folder);
        run.Wait(2);
        if (desktop) run.UseDesktopDownloadFolder();

        // A name without * or ? is fetched alone; otherwise every match is fetched.
        if (name.find_first_of("*?") == std::string::npos) {
            // The listing tells the size, by which a cut file is known.
            std::optional<std::uint64_t> listedSize;
            FtpEntry listed;
            if (const InetHandle search = inet.api.FindFirstFtpFile(st.gInetConnection, name, listed); search != 0) {
                // The listed size is used only when the first match is exactly this name.
                if (TrimAtNull(listed.name) == name) listedSize = listed.size;
                inet.api.Close(search);
            }
            FtpHandle remote(inet.api, inet.api.OpenFtpFile(st.gInetConnection, name, false, FtpTransferType(p, name)));
            if (remote.get() == 0) {
                text = std::string(kOpenFtpFileFailed);
                break;
            }
            core.engine.gTransferRunning = true;
            run.LogDt("Get: /" + folder + name);
            const FileResult r = downloadOne(name, remote.get(), listedSize);
            // A local failure keeps pending for the ending, and text is not set here.
            if (pending.failed()) break;
            text = r.whole ? "Downloaded: " + r.localName + " (" + FormatSize(float(r.length)) + ")" : stoppedText();
            break;
        }

        run.Show("Getting file matches for " + name);
        run.LogDt("Getting file matches for " + name);
        run.Wait(run.runner_ ? 1 : 2);
        std::vector<FtpEntry> found;
        FtpEntry match;
        const InetHandle search = inet.api.FindFirstFtpFile(st.gInetConnection, name, match);
        if (!run.runner_) run.Wait(1);
        if (search != 0) {
            TrimAtNull(match.name);
            found.push_back(match);
            FtpEntry next;
            // All matches are collected, and the search handle closed, before any file is fetched.
            // Collecting stops when the program exits.
            while (!core.gExiting && inet.api.FindNextFtpFile(search, next)) {
                TrimAtNull(next.name);
                found.push_back(next);
                if (!run.runner_)
                    run.Show("Getting file matches for " + name + ".. " + std::to_string(found.size()) + " found");
                run.Wait(0.1);
                run.IdleWhilePaused();
            }
            inet.api.Close(search);
        }
        run.LogDt(std::to_string(found.size()) + " files found, downloading...");
        if (!run.runner_ && !found.empty()) run.Wait(0.5);
        core.engine.gTransferRunning = true;
        std::size_t processed = 0;
        std::uint64_t total = 0;
        bool openFailed = false;
        bool stopped = false;
        bool refused = false;
        for (const FtpEntry& entry : found) {
            const std::string& remoteName = entry.name;
            // The downloads stop at the first problem; files fetched before it stay.
            if (!run.KeepGoing()) break;
            const std::string get = "Get: /" + folder + remoteName;
            if (!run.runner_) run.Show(get);
            run.LogDt(get);
            if (!inet.api.TakesName(st.gInetConnection, remoteName)) {
                text = NameRefusedText("Err: ", remoteName);
                refused = true;
                break;
            }
            FtpHandle remote(inet.api,
                             inet.api.OpenFtpFile(st.gInetConnection, remoteName, false, FtpTransferType(p, remoteName)));
            if (remote.get() == 0) {
                openFailed = true;
                break;
            }
            // Each match's listed size is passed in, so a binary file that comes up short is known
            // as cut.
            const FileResult r = downloadOne(remoteName, remote.get(), entry.size);
            run.Wait(0.1);
            remote.Close();
            if (pending.failed()) break;
            // A file that is not whole without a local failure was stopped by an abort or the
            // exit.
            if (!r.whole) {
                stopped = true;
                break;
            }
            total += r.length;
            ++processed;
            run.Wait(0.1);
            run.IdleWhilePaused();
        }
        // A local failure and a refused name keep their own handling and text.
        if (pending.failed() || refused) break;
        if (openFailed)
            text = std::string(kOpenFtpFileFailed);
        else if (run.UserAborted())
            text = "Download aborted";
        else if (stopped)
            text = stoppedText();
        else
            text = "Download complete (" + std::to_string(processed) + " files, " + FormatSize(float(total)) + ")";
        run.Wait(0.25);
    } while (false);

    core.engine.gTransferRunning = false;
    CloseInternet(core, inet);
    run.Busy(false);
    // Only a local failure goes to ReportFailure; every other text, Err: ones included, goes to
    // the activity line.
    if (pending.failed()) {
        text = std::string(kDownloadFailurePrefix) + pending.description;
        run.ReportFailure(text);
    } else {
        run.Show(text);
    }
    run.Wait(run.runner_ ? 0.5 : 0.25);
    // Only a local failure is logged as an error.
    run.LogDt(text, pending.failed() ? kLogError : kLogInfo);
}

}  // namespace tavrix
