/*
 * Provides test doubles for InternetApi and LocalFolders. FakeInternet serves HTTP pages and an
 * FTP tree from public maps that a test fills before a transfer and inspects afterwards, records
 * what the code under test asked for, and hands out numbered handles kept in a private map, so
 * OpenHandles and Close expose leaks and double closes. Several calls check a handle's kind with
 * Is and fail the test on a wrong one; the FTP folder and file calls just refuse it. FakeFolders
 * lists and creates real folders on disk through Native, matching names with the same MaskMatches
 * rule the FTP search uses.
 */
#pragma once
// A scripted internet server and local folder lister for the tests of the
// transfers and of the notification page upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/internet_transfers.h"

namespace tavrix::test {

// Recursive wildcard match: "*" either matches nothing or swallows one name character and stays,
// "?" takes any one character, and other characters compare without letter case. For "*.zip"
// against "a.ZIP" the star swallows "a", then ".zip" matches ".ZIP". An empty pattern matches only
// an empty name.
inline bool MaskMatches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern[0] == '*') return MaskMatches(pattern.substr(1), name) || (!name.empty() && MaskMatches(pattern, name.substr(1)));
    if (name.empty()) return false;
    // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
    // which the C library does not accept.
    if (pattern[0] != '?' && std::tolower(static_cast<unsigned char>(pattern[0])) !=
                                 std::tolower(static_cast<unsigned char>(name[0])))
        return false;
    return MaskMatches(pattern.substr(1), name.substr(1));
}

// Turns backslash paths from the code under test into forward slashes so std::filesystem resolves
// them on any platform.
inline std::filesystem::path Native(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return std::filesystem::path(path);
}

// A server with HTTP pages and an FTP tree whose paths are "/folder/name".
class FakeInternet : public InternetApi {
public:
    std::map<std::string, std::string> pages;
    std::map<std::string, long> statuses;  // 200 when not named
    std::map<std::string, std::uint64_t> announced;  // a length the server says; none when not named
    std::map<std::string, std::string> redirects;      // where an answer's Location points
    std::map<std::string, std::uint64_t> listedSizes;  // FTP paths whose listing says another size
    std::string server = "ftp.test";
    std::string user = "anna";
    std::string password = "s3cret";
    // SetFtpFolder wants an exact member, so "/pub/" and "/in" are the spellings that work; "/pub"
    // does not.
    std::set<std::string> folders = {"/", "/pub/", "/in"};
    // Keyed by full path such as "/in/a.log"; opening an upload empties its entry before the first
    // write.
    std::map<std::string, std::string> files;  // every remote file, uploads too
    std::vector<std::string> extraNames;  // what a hostile server adds to every listing

    bool refuseSession = false;
    bool refuseCreate = false;
    int failWriteNumber = 0;   // 1-based write that fails; 0 = none
    std::size_t failReadAt = 0;  // a read fails once this many bytes were given; 0 = never
    // Runs at the start of each ReadData, before any check, so a test can abort, exit, start
    // another transfer or set failReadAt to fail the very read it runs in.
    std::function<void()> onRead;

    std::vector<std::string> proxies;  // one per session
    std::vector<std::uint32_t> connectFlags;
    std::vector<std::string> urlsOpened;
    std::vector<std::pair<std::string, int>> fileOpens;  // path and transfer type
    std::vector<std::size_t> writes;
    std::vector<std::string> searches;

    // Handles given out and not yet closed; zero after a transfer means each handle it opened was
    // closed.
    int OpenHandles() const { return int(handles_.size()); }

    InetHandle Open(std::string_view agent, const std::string& proxy) override {
        EXPECT_EQ(agent, "Tavrix Pro");
        if (refuseSession) return 0;
        proxies.push_back(proxy);
        return New(Handle(Kind::Session));
    }
    InetHandle OpenUrl(InetHandle session, const std::string& url) override {
        EXPECT_TRUE(Is(session, Kind::Session));
        urlsOpened.push_back(url);
        const auto it = pages.find(url);
        if (it == pages.end()) return 0;
        return New(Handle(Kind::Data, it->second));
    }
    // The status, length and redirect answers are looked up by the most recently opened URL, not
    // by the handle passed in.
    long HttpStatus(InetHandle url) override {
        EXPECT_TRUE(Is(url, Kind::Data));
        const auto it = statuses.find(urlsOpened.back());
        return it == statuses.end() ? 200 : it->second;
    }
    std::optional<std::uint64_t> AnnouncedLength(InetHandle url) override {
        EXPECT_TRUE(Is(url, Kind::Data));
        const auto it = announced.find(urlsOpened.back());
        if (it == announced.end()) return std::nullopt;
        return it->second;
    }
    std::string RedirectTarget(InetHandle url) override {
        EXPECT_TRUE(Is(url, Kind::Data));
        const auto it = redirects.find(urlsOpened.back());
        return it == redirects.end() ? std::string() : it->second;
    }
    // Flags are recorded before the credentials are checked, so refused logins show in
    // connectFlags too; a good login starts in the root folder "/".
    InetHandle ConnectFtp(InetHandle session, const std::string& host, const std::string& u, const std::string& pw,
                          std::uint32_t flags) override {
        EXPECT_TRUE(Is(session, Kind::Session));
        connectFlags.push_back(flags);
        if (host != server || u != user || pw != password) return 0;
        return New(Handle(Kind::Connection, "", "/"));
    }
    bool SetFtpFolder(InetHandle connection, const std::string& folder) override {
        if (!Is(connection, Kind::Connection) || !folders.count(folder)) return false;
        handles_[connection].cwd = folder;
        return true;
    }
    // Opening for writing empties any existing file at once, so a server copy that survives shows
    // the open never happened; reading a folder's name fails because folders are not among files.
    InetHandle OpenFtpFile(InetHandle connection, const std::string& name, bool forWriting, int type) override {
        if (!Is(connection, Kind::Connection)) return 0;
        const std::string path = PathOf(connection, name);
        fileOpens.emplace_back(path, type);
        if (forWriting) {
            if (refuseCreate) return 0;
            files[path].clear();
            return New(Handle(Kind::Upload, "", path));
        }
        const auto it = files.find(path);
        if (it == files.end()) return 0;
        return New(Handle(Kind::Data, it->second));
    }
    // Builds the whole listing at once: files directly in the current folder with their listed or
    // real size, then subfolders without a size, then every extraNames entry unfiltered. Under
    // "/pub/", the file "/pub/sub/d.zip" leaves "sub/d.zip", which holds a slash and is skipped.
    InetHandle FindFirstFtpFile(InetHandle connection, const std::string& pattern, FtpEntry& found) override {
        searches.push_back(pattern);
        Handle search(Kind::Search);
        const std::string& cwd = handles_[connection].cwd;
        for (const auto& [path, bytes] : files) {
            if (path.rfind(cwd, 0) != 0) continue;
            const std::string rest = path.substr(cwd.size());
            if (rest.find('/') == std::string::npos && MaskMatches(pattern, rest)) {
                search.names.push_back(rest);
                const auto listed = listedSizes.find(path);
                search.sizes[rest] = listed == listedSizes.end() ? bytes.size() : listed->second;
            }
        }
        for (std::string folder : folders) {  // listed like files; they do not open as one
            if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            // A folder "/pub/sub/" becomes "/pub/sub" and lists as "sub" under "/pub/"; the
            // current folder itself, "/pub" being shorter than "/pub/", is skipped.
            if (folder.rfind(cwd, 0) != 0 || folder.size() <= cwd.size()) continue;
            const std::string rest = folder.substr(cwd.size());
            if (rest.find('/') == std::string::npos && MaskMatches(pattern, rest)) search.names.push_back(rest);
        }
        search.names.insert(search.names.end(), extraNames.begin(), extraNames.end());
        // An empty listing gives 0 without creating a search handle, so there is nothing to close.
        if (search.names.empty()) return 0;
        found = EntryOf(search, 0);
        found.name += std::string(3, '\0');  // as a fixed-size record holds it
        // The first entry went out with this call, so FindNextFtpFile starts at the second.
        search.pos = 1;
        return New(search);
    }
    bool FindNextFtpFile(InetHandle h, FtpEntry& found) override {
        Handle& s = handles_.at(h);
        if (s.pos >= s.names.size()) return false;
        found = EntryOf(s, s.pos++);
        return true;
    }
    bool ReadData(InetHandle h, char* buffer, std::size_t size, std::size_t& read) override {
        if (onRead) onRead();
        Handle& d = handles_.at(h);
        EXPECT_EQ(d.kind, Kind::Data);
        // Failure depends on the handle's position, not on the request: with failReadAt 4096 and
        // 2048-byte requests, the reads at 0 and 2048 succeed and the next one fails. A read of 0
        // bytes marks the end of the data.
        if (failReadAt != 0 && d.pos >= failReadAt) return false;
        read = std::min(size, d.bytes.size() - d.pos);
        std::copy_n(d.bytes.data() + d.pos, read, buffer);
        d.pos += read;
        return true;
    }
    bool WriteData(InetHandle h, const char* data, std::size_t size, std::size_t& written) override {
        Handle& u = handles_.at(h);
        EXPECT_EQ(u.kind, Kind::Upload);
        // The size is recorded before the failure check, so with failWriteNumber 2 the second call
        // fails yet still counts in writes.
        writes.push_back(size);
        if (int(writes.size()) == failWriteNumber) return false;
        files[u.cwd].append(data, size);
        written = size;
        return true;
    }
    void Close(InetHandle h) override {
        // erase returns 0 for a handle that is unknown or already closed, which fails the
        // expectation.
        EXPECT_EQ(handles_.erase(h), 1u) << "closed twice or never opened: " << h;
    }

private:
    enum class Kind { Session, Connection, Data, Upload, Search };
    struct Handle {
        explicit Handle(Kind k = Kind::Session, std::string b = {}, std::string c = {})
            : kind(k), bytes(std::move(b)), cwd(std::move(c)) {}
        Kind kind;
        std::string bytes;
        std::size_t pos = 0;
        std::string cwd;  // connection: its folder; upload: the target path
        std::vector<std::string> names;
        std::map<std::string, std::uint64_t> sizes;  // of the files among the names
    };
    static FtpEntry EntryOf(const Handle& search, std::size_t at) {
        const std::string& name = search.names[at];
        const auto size = search.sizes.find(name);
        // Folders and extraNames have no entry in sizes, so their FtpEntry carries no size.
        return FtpEntry{name, size == search.sizes.end() ? std::optional<std::uint64_t>() : size->second};
    }
    // Numbers start at 101 and are never reused, so a stale handle cannot match a newer one.
    InetHandle New(Handle h) {
        handles_[++next_] = std::move(h);
        return next_;
    }
    bool Is(InetHandle h, Kind k) const {
        const auto it = handles_.find(h);
        return it != handles_.end() && it->second.kind == k;
    }
    std::string PathOf(InetHandle connection, const std::string& name) {
        std::string cwd = handles_[connection].cwd;
        if (cwd.back() != '/') cwd += '/';
        // "/in" and "a.log" give "/in/a.log"; "/pub/" and "../evil.zip" give "/pub/../evil.zip".
        return cwd + name;
    }
    std::map<InetHandle, Handle> handles_;
    InetHandle next_ = 100;
};

class FakeFolders : public LocalFolders {
public:
    std::string desktop;
    std::vector<std::string> ListFiles(const std::string& pattern) override {
        const auto cut = pattern.find_last_of("\\:");
        const std::string folder = cut == std::string::npos ? "." : pattern.substr(0, cut + 1);
        const std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Native(folder)))
            if (entry.is_regular_file() && MaskMatches(mask, entry.path().filename().string()))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool CreateFolder(const std::string& path) override {
        std::error_code ec;
        // The error_code overload reports a failure, an existing folder included, as false instead
        // of throwing.
        return std::filesystem::create_directory(Native(path), ec);
    }
    std::string DesktopFolder() override { return desktop; }
};

}  // namespace tavrix::test
