#pragma once
// Archive checks for the zip tests that do not trust our own reader: python3's
// zipfile lists the entries and tests every CRC. Tests skip when it is missing.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/test_support.h"

namespace tavrix::test {

struct ListedEntry {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    int method = 0;
    std::uint64_t compressedSize = 0;
    int flags = 0;
    std::uint64_t headerOffset = 0;
};

struct ArchiveListing {
    bool crcsGood = false;  // zipfile's testzip found no bad entry
    std::string comment;
    std::map<std::string, ListedEntry> entries;
};

// Debian's own python3 starts in a fraction of the time a shimmed one takes.
inline std::string Python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

inline bool PythonZipAvailable() {
    static const bool available = std::system((Python() + " -c \"import zipfile\" >/dev/null 2>&1").c_str()) == 0;
    return available;
}

inline std::uint32_t Crc(const std::string& bytes) {
    return std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// A path from UTF-8, on Windows too (where a narrow path is ANSI).
inline std::filesystem::path Utf8Path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path of the folder as the host sees it; the name is UTF-8.
inline std::filesystem::path HostPath(const TempFolder& folder, const std::string& name = "") {
    std::string dir = folder.dir();
    dir.pop_back();
    return name.empty() ? std::filesystem::path(dir) : std::filesystem::path(dir) / Utf8Path(name);
}

// Puts a file (and its folders) under the temporary folder.
inline void PutFile(const TempFolder& folder, const std::string& name, const std::string& bytes) {
    const auto path = HostPath(folder, name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a python script over an archive; its output, or nullopt when it failed.
inline std::optional<std::string> RunPython(const TempFolder& scratch, const std::string& script,
                                            const std::filesystem::path& archive) {
    const auto file = HostPath(scratch, "zip_check.py");
    const auto out = HostPath(scratch, "zip_check.out");
    std::ofstream(file) << script;
    const std::string command = "PYTHONIOENCODING=utf-8 " + Python() + " '" + file.string() + "' '" +
                                archive.string() + "' > '" + out.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::optional<ArchiveListing> ListArchive(const TempFolder& scratch, const std::filesystem::path& archive) {
    const auto output = RunPython(scratch,
                                  "import sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "bad = z.testzip()\n"
                                  "print('TEST', 'OK' if bad is None else 'BAD')\n"
                                  "print('COMMENT', z.comment.decode('latin-1'))\n"
                                  "for i in z.infolist():\n"
                                  "    print('E', i.filename, i.file_size, i.CRC, i.compress_type, i.compress_size,\n"
                                  "          i.flag_bits, i.header_offset)\n",
                                  archive);
    if (!output) return std::nullopt;
    std::istringstream in(*output);
    ArchiveListing listing;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "TEST") {
            std::string verdict;
            words >> verdict;
            listing.crcsGood = verdict == "OK";
        } else if (tag == "COMMENT") {
            listing.comment = line.size() > 8 ? line.substr(8) : "";
        } else if (tag == "E") {
            std::string name;
            ListedEntry e;
            words >> name >> e.size >> e.crc >> e.method >> e.compressedSize >> e.flags >> e.headerOffset;
            listing.entries[name] = e;
        }
    }
    return listing;
}

inline bool CommandAvailable(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Info-ZIP's unzip tests every entry of the archive.
inline bool UnzipAccepts(const std::filesystem::path& archive) {
    return std::system(("unzip -tqq '" + archive.string() + "' >/dev/null 2>&1").c_str()) == 0;
}

// A stored archive written by hand, for archives our writer no longer makes
// (names in the ANSI code page without the UTF-8 flag).
struct HandEntry {
    std::string name;  // the stored bytes
    std::uint16_t flags = 0;
    std::string data;
};

inline std::string HandMadeZip(const std::vector<HandEntry>& entries) {
    auto put16 = [](std::string& s, std::uint32_t v) {
        s += char(v & 0xFF);
        s += char(v >> 8 & 0xFF);
    };
    auto put32 = [&](std::string& s, std::uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    };
    // 1 January 2000, long before any file a test writes.
    const std::uint32_t dosTime = std::uint32_t((20 << 9 | 1 << 5 | 1) << 16);
    std::string body;
    std::string central;
    for (const HandEntry& e : entries) {
        const std::uint32_t offset = std::uint32_t(body.size());
        std::string shared;
        put16(shared, 10);
        put16(shared, e.flags);
        put16(shared, 0);
        put32(shared, dosTime);
        put32(shared, Crc(e.data));
        put32(shared, std::uint32_t(e.data.size()));
        put32(shared, std::uint32_t(e.data.size()));
        put16(shared, std::uint32_t(e.name.size()));
        put16(shared, 0);
        put32(body, 0x04034b50);
        body += shared + e.name + e.data;
        put32(central, 0x02014b50);
        put16(central, 20);
        central += shared;
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0x20);
        put32(central, offset);
        central += e.name;
    }
    std::string end;
    put32(end, 0x06054b50);
    put32(end, 0);
    put16(end, std::uint32_t(entries.size()));
    put16(end, std::uint32_t(entries.size()));
    put32(end, std::uint32_t(central.size()));
    put32(end, std::uint32_t(body.size()));
    put16(end, 0);
    return body + central + end;
}

}  // namespace tavrix::test
