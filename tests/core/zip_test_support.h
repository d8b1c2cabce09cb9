#pragma once
// Archive checks for the zip tests that do not trust our own reader: python3's
// zipfile lists the entries and tests every CRC. Tests skip when it is missing.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "core/test_support.h"

namespace tavrix::test {

struct ListedEntry {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    int method = 0;
    std::uint64_t compressedSize = 0;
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

// A path of the folder as the host sees it.
inline std::filesystem::path HostPath(const TempFolder& folder, const std::string& name = "") {
    std::string dir = folder.dir();
    dir.pop_back();
    return name.empty() ? std::filesystem::path(dir) : std::filesystem::path(dir) / name;
}

// Puts a file (and its folders) under the temporary folder.
inline void PutFile(const TempFolder& folder, const std::string& name, const std::string& bytes) {
    const auto path = HostPath(folder, name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::optional<ArchiveListing> ListArchive(const TempFolder& scratch, const std::filesystem::path& archive) {
    const auto script = HostPath(scratch, "list_zip.py");
    const auto out = HostPath(scratch, "list_zip.out");
    std::ofstream(script) << "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "bad = z.testzip()\n"
                             "print('TEST', 'OK' if bad is None else 'BAD')\n"
                             "print('COMMENT', z.comment.decode('latin-1'))\n"
                             "for i in z.infolist():\n"
                             "    print('E', i.filename, i.file_size, i.CRC, i.compress_type, i.compress_size)\n";
    const std::string command = Python() + " '" + script.string() + "' '" + archive.string() + "' > '" + out.string() +
                                "' 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::ifstream in(out);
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
            words >> name >> e.size >> e.crc >> e.method >> e.compressedSize;
            listing.entries[name] = e;
        }
    }
    return listing;
}

}  // namespace tavrix::test
