// The zip reader and writer: any bytes as an archive's directory, any name
// against any mask, and any bytes as the old archive a backup updates; the
// archive that results lists every file with the CRC of its bytes.
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "zip/zip_library.h"

using namespace tavrix;

namespace {

// Serves reads from a view of bytes: Seek refuses any offset past the end, so the position never
// passes the size, and a read at the end returns 0; e.g. size 10, position 8, asked for 5 gives 2.
class MemoryInput : public zip::ZipInput {
public:
    explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
    long long Read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, bytes_.size() - std::min(pos_, bytes_.size()));
        if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return static_cast<long long>(n);
    }
    bool Seek(std::uint64_t offset) override {
        if (offset > bytes_.size()) return false;
        pos_ = std::size_t(offset);
        return true;
    }
    std::uint64_t Size() override { return bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

std::uint32_t Crc(const std::string& bytes) {
    // zlib's CRC-32 seeded with 0, the value a zip entry records for its data.
    return std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// One folder for the whole run: the sources stay, the archive is rewritten.
struct Tree {
    test::TempFolder folder;
    std::filesystem::path host;
    Tree() {
        // dir() ends in a backslash, which the later "out\\backup.zip" joins rely on; it is
        // dropped for the std::filesystem path.
        std::string dir = folder.dir();
        dir.pop_back();
        host = dir;
        std::filesystem::create_directories(host / "src");
        std::filesystem::create_directories(host / "out");
        std::ofstream(host / "src" / "a.txt", std::ios::binary) << kA;
        std::ofstream(host / "src" / "b.dat", std::ios::binary) << kB;
    }
    static constexpr const char* kA = "first file\r\n";
    // Repeated letters make this one compressible, unlike the short kA.
    static constexpr const char* kB = "second, a little longer, so that it is worth deflating: bbbbbbbbbbbbbbbbbbbbbbbb";
};

void UpdateDamagedArchive(std::string_view old) {
    // Static, so the folder and source files are made on the first call only.
    static Tree tree;
    // The fuzz input becomes the old archive, truncating the previous run's result.
    std::ofstream(tree.host / "out" / "backup.zip", std::ios::binary | std::ios::trunc).write(old.data(), std::streamsize(old.size()));
    zip::ZipArchiver archiver;
    FUZZ_CHECK(archiver.SetArchiveName(tree.folder.dir() + "out\\backup.zip"));
    archiver.options.include = tree.folder.dir() + "src\\*.*";
    archiver.options.replace = zip::ReplaceMode::Always;
    // Progress names are ignored; a count of 0 means the archive was not updated.
    const int taken = archiver.Run([](const std::string&) {});

    std::ifstream in(tree.host / "out" / "backup.zip", std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemoryInput input(now);
    const auto directory = zip::ReadZipDirectory(input);
    if (taken == 0) {
        // Refused (an archive too damaged to update): it stays as it was.
        FUZZ_CHECK(now == old);
        return;
    }
    FUZZ_CHECK(directory.has_value());
    int found = 0;
    for (const auto& entry : directory->entries) {
        // Other entries kept from the old archive are skipped; a duplicate of a source would push
        // found past 2, so each source must appear exactly once.
        const char* source = entry.name == "a.txt" ? Tree::kA : entry.name == "b.dat" ? Tree::kB : nullptr;
        if (!source) continue;
        FUZZ_CHECK(entry.crc == Crc(source));
        ++found;
    }
    FUZZ_CHECK(found == 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::Bytes(data, size);
    MemoryInput archive(input);
    // The result is dropped: any bytes as a directory must only not crash.
    zip::ReadZipDirectory(archive);

    const std::size_t split = input.find('\n');
    const std::string_view name = input.substr(0, split);
    // The text after the first newline is the mask; with no newline the mask is empty.
    const std::string_view mask = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    zip::MatchesMask(name, mask);
    // "*" must match any name, the empty one included.
    FUZZ_CHECK(zip::MatchesMask(name, "*"));

    UpdateDamagedArchive(input);
    return 0;
}
