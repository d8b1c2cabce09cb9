// The fields whose parts are joined by "|": any values an editor stores (the
// boxes that refuse a "|" never pass one on) are read back part for part, and
// a second writing is the first one byte for byte, also with a password whose
// every protection gives a new form.
#include <string>
#include <vector>

#include "core/event_table.h"
#include "engine/alarm_model.h"
#include "fuzz/fuzz_support.h"
#include "zip/zip_library.h"

using namespace tavrix;

namespace {

// The input cut into pieces at each byte 0x01.
class Pieces {
public:
    explicit Pieces(std::string_view bytes) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t cut = bytes.find('\x01', start);
            pieces_.emplace_back(bytes.substr(start, cut == std::string_view::npos ? cut : cut - start));
            if (cut == std::string_view::npos) break;
            start = cut + 1;
        }
    }
    // The next piece as a box that takes any text would store it.
    std::string Any() { return next_ < pieces_.size() ? pieces_[next_++] : std::string(); }
    // As a box that refuses a "|" lets it through.
    std::string Whole() {
        std::string s = Any();
        std::erase(s, '|');
        return s;
    }
    long Number(long low, long high) {
        const std::string s = Any();
        long n = 0;
        for (char c : s) n = (n * 31 + static_cast<unsigned char>(c)) % 1000003;
        return low + n % (high - low + 1);
    }

private:
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
};

void InetRoundTrip(Pieces& in, SecretProtector& secrets) {
    InetParts p;
    p.EmailAddress = in.Whole();
    p.HttpUrl = in.Any();
    p.FtpServer = in.Whole();
    p.User = in.Whole();
    p.Password = in.Any();
    p.LocalFile = in.Whole();
    p.FtpDir = in.Any();
    p.DownloadDir = in.Whole();
    p.Proxy = in.Any();
    const auto stored = FormatInetParams(p, secrets);
    FUZZ_CHECK(stored.has_value());
    const InetParts back = ParseInetParams(*stored, secrets);
    FUZZ_CHECK(back.EmailAddress == p.EmailAddress);
    FUZZ_CHECK(back.HttpUrl == EscapePartSeparator(p.HttpUrl));
    FUZZ_CHECK(back.FtpServer == p.FtpServer);
    FUZZ_CHECK(back.User == p.User);
    FUZZ_CHECK(back.Password == p.Password);
    FUZZ_CHECK(back.LocalFile == p.LocalFile);
    FUZZ_CHECK(back.FtpDir == p.FtpDir);
    FUZZ_CHECK(back.DownloadDir == p.DownloadDir);
    FUZZ_CHECK(back.Proxy == p.Proxy);
    // An editor that changed nothing writes the same bytes.
    FUZZ_CHECK(FormatInetParams(back, secrets) == stored);
}

void RunAsRoundTrip(Pieces& in, SecretProtector& secrets) {
    RunAs r;
    r.enabled = in.Number(0, 1) == 1;
    r.user = in.Whole();
    r.password = in.Any();
    r.rest = in.Any();
    const auto stored = FormatRunAs(r, secrets);
    FUZZ_CHECK(stored.has_value());
    const RunAs back = ParseRunAs(*stored, secrets);
    FUZZ_CHECK(back.enabled == r.enabled && back.user == r.user && back.password == r.password &&
               back.rest == r.rest);
    FUZZ_CHECK(FormatRunAs(back, secrets) == stored);
}

void OtherPartsRoundTrip(Pieces& in) {
    RemoteShutdown s;
    s.machine = in.Whole();
    s.message = in.Any();
    s.warningSeconds = in.Number(0, kMostShutdownWarningSeconds);
    s.force = in.Number(0, 1) == 1;
    s.reboot = in.Number(0, 1) == 1;
    const RemoteShutdown backShutdown = ParseRemoteShutdown(FormatRemoteShutdown(s));
    FUZZ_CHECK(backShutdown.machine == s.machine && backShutdown.message == s.message &&
               backShutdown.warningSeconds == s.warningSeconds && backShutdown.force == s.force &&
               backShutdown.reboot == s.reboot);

    FileFunction f;
    f.op = int(in.Number(0, 4));
    f.source = in.Whole();
    f.newName = in.Whole();
    f.destination = in.Whole();
    const FileFunction backFile = ParseFileFunction(FormatFileFunction(f));
    FUZZ_CHECK(backFile.op == f.op && backFile.source == f.source && backFile.newName == f.newName &&
               backFile.destination == f.destination);

    const std::string look = in.Whole() + "|" + std::to_string(in.Number(0, kMostFontSize)) + "|" +
                             std::to_string(in.Number(0, 0xFFFFFF)) + "|" + in.Any();
    // Read and written as the alarm editor's OK does, the look stays as stored.
    const std::string once = WriteAlarmLook(ReadAlarmLook(look));
    FUZZ_CHECK(WriteAlarmLook(ReadAlarmLook(once)) == once);
    if (!look.ends_with("|")) FUZZ_CHECK(once == look);

    std::vector<std::string> masks;
    for (int i = int(in.Number(0, 4)); i > 0; --i) masks.push_back(in.Whole());
    FUZZ_CHECK(zip::SplitMaskList(zip::JoinMaskList(masks)) == masks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Pieces in(fuzz::Bytes(data, size));
    test::SaltedProtector secrets;
    InetRoundTrip(in, secrets);
    RunAsRoundTrip(in, secrets);
    OtherPartsRoundTrip(in);
    return 0;
}
