// Times a backup of a folder of 200 files (12.8 MB of log-like text) by our
// archiver against zlib's plain deflate and CRC of the same bytes in memory,
// for each compression level. Best of several rounds, so one busy round does
// not decide. The gap is what the archive format, the file reads and the
// progress messages cost.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zip/zip_library.h"

using namespace tavrix;

namespace {

// 200 files of 64 KiB each give 13,107,200 bytes per round, on disk for the archiver and in memory
// for plain deflate.
constexpr int kFiles = 200;
constexpr std::size_t kFileSize = 64 * 1024;
// Each level keeps the lowest of these 7 timings on each side.
constexpr int kRounds = 7;

// Builds log-like lines from a linear congruential generator seeded with 12345 plus the file
// number, so every file differs but each run writes the same bytes; the last line is cut so the
// file is exactly kFileSize.
std::string FileBytes(int n) {
    std::string s;
    unsigned seed = 12345u + unsigned(n);
    while (s.size() < kFileSize) {
        // Unsigned arithmetic wraps modulo 2^32, so the step never overflows.
        seed = seed * 1103515245u + 12345u;
        s += "2026-12-15 07:13:05 job " + std::to_string(seed % 977) + " wrote record " +
             std::to_string((seed >> 8) % 100000) + "\n";
    }
    s.resize(kFileSize);
    return s;
}

double Millis(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Results of the timed work are added here, so the work has an observable use and the compiler
// cannot drop it.
volatile std::uint64_t gSink = 0;

// Raw deflate (negative window bits, so no zlib header) on one stream per file. Level 0 only takes
// the CRC, and adding crc & 1 keeps that CRC in use.
double PlainDeflate(const std::vector<std::string>& files, int level) {
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t total = 0;
    // The buffer is sized from compressBound, so a single Z_FINISH call has room for a whole
    // file's output.
    std::vector<unsigned char> out(compressBound(uLong(kFileSize)) + 64);
    for (const std::string& f : files) {
        uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(f.data()), uInt(f.size()));
        if (level == 0) {
            total += f.size() + (crc & 1);
            continue;
        }
        z_stream zs{};
        deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(f.data()));
        zs.avail_in = uInt(f.size());
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_FINISH);
        total += zs.total_out + (crc & 1);
        deflateEnd(&zs);
    }
    gSink = gSink + total;
    return Millis(start);
}

// Deletes the previous round's archive first, so every round creates a new one; only Run is timed,
// with each progress message counted.
double OurArchiver(const std::filesystem::path& root, int level) {
    const std::string dir = root.string();
    std::filesystem::remove(root / "out" / "bench.zip");
    zip::ZipArchiver a;
    a.SetArchiveName(dir + "\\out\\bench.zip");
    a.options.include = dir + "\\src\\*.*";
    a.options.compressionLevel = level;
    std::uint64_t messages = 0;
    const auto start = std::chrono::steady_clock::now();
    const int added = a.Run([&](const std::string&) { ++messages; });
    const double ms = Millis(start);
    gSink = gSink + std::uint64_t(added) + messages;
    return ms;
}

}  // namespace

int main() {
    const auto root = std::filesystem::temp_directory_path() / "tavrix-zip-bench";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "src");
    std::filesystem::create_directories(root / "out");
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(FileBytes(i));
        std::ofstream(root / "src" / ("file" + std::to_string(i) + ".log"), std::ios::binary) << files.back();
    }
    std::printf("%d files of %zu bytes\n", kFiles, kFileSize);
    std::printf("%-10s %14s %14s %8s\n", "level", "archiver ms", "deflate ms", "ratio");
    // Each row pairs the archiver's level with a zlib level, and ratio is ours/plain. For example,
    // 120 ms against 80 ms prints 1.50.
    for (const auto& [level, zlibLevel, name] :
         {std::tuple{zip::kCompressOff, 0, "off"}, std::tuple{zip::kCompressMinimum, 1, "minimum"},
          std::tuple{zip::kCompressMaximum, 9, "maximum"}}) {
        // Starting at 1e300 means the first round's time always replaces it.
        double ours = 1e300;
        double plain = 1e300;
        // The two sides alternate within a round, so a busy spell tends to slow both.
        for (int r = 0; r < kRounds; ++r) {
            ours = std::min(ours, OurArchiver(root, level));
            plain = std::min(plain, PlainDeflate(files, zlibLevel));
        }
        std::printf("%-10s %14.2f %14.2f %8.2f\n", name, ours, plain, ours / plain);
    }
    std::filesystem::remove_all(root);
    return 0;
}
