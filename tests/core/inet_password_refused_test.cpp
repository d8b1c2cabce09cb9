// An Internet event's password when the system will not protect it: it is
// never written in the clear, and nothing that would hold it is written.
#include <gtest/gtest.h>

#include <string>

#include "core/data_file.h"
#include "core/data_file_io.h"
#include "core/event_fields.h"
#include "core/event_table.h"
#include "core/test_support.h"

namespace tavrix {
namespace {

// Nine bar-separated parts whose fifth, the password, is plain text, as an older data file may
// hold it; the last four parts are empty.
constexpr const char* kPlainParams = "a@b.example|http://x.example/|ftp.example|alice|s3cret||||";

TEST(InetPasswordRefused, TheFieldIsNotFormedNorLeftHalfProtected) {
    test::FakeProtector secrets;
    const InetParts parts = ParseInetParams(kPlainParams, secrets);
    ASSERT_EQ(parts.Password, "s3cret");
    // Refusal is switched on only after parsing, so only formatting meets it, and formatting must
    // then give no field rather than a plain or half-protected one.
    secrets.refuse = true;
    EXPECT_FALSE(FormatInetParams(parts, secrets).has_value());

    EventRecord e = NewEventRecord();
    e[fldInetParams] = kPlainParams;
    // On refusal the record must keep its field byte for byte, neither emptied nor altered.
    EXPECT_FALSE(ProtectStoredPasswords(e, secrets));
    EXPECT_EQ(e[fldInetParams], kPlainParams) << "the event keeps what it had";
}

TEST(InetPasswordRefused, ASaveIsRefusedAndTheFileOnDiskStays) {
    test::CoreFixture f;
    f.core.settings.DataFilePath = f.folder.dir();
    f.core.settings.DataFileName = "events.edf";
    f.core.EventTable.Replace({NewEventRecord()});
    ASSERT_TRUE(SaveDataFile(f.core).saved());
    const std::string before = f.folder.Read("events.edf");

    EventRecord e = NewEventRecord();
    e[fldType] = "Inet";
    e[fldDescription] = "Fetch";
    e[fldInetParams] = kPlainParams;
    test::Reshape(f.core, [&](EventList& t) { t.push_back(e); });
    // Only the second save meets the refusal: it must fail, leave the bytes of the first save on
    // disk and name SaveDataFile in the error.
    f.protector.refuse = true;
    EXPECT_EQ(SaveDataFile(f.core).outcome, SaveOutcome::Failed);
    const std::string after = f.folder.Read("events.edf");
    EXPECT_EQ(after, before);
    EXPECT_EQ(after.find("s3cret"), std::string::npos);
    EXPECT_NE(f.core.gErrorMessage.find("In Sub SaveDataFile"), std::string::npos) << f.core.gErrorMessage;
}

}  // namespace
}  // namespace tavrix
