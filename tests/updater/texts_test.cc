// The texts the updater shows are stored in code page 932, byte for byte
// what an independent conversion (iconv) makes of the release's expected
// texts; each status shows its box; the payload table is the expected one.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/support/code_page.h"
#include "tests/support/release_facts.h"
#include "tests/updater/expected.h"
#include "updater/messages.h"
#include "updater/payload_table.h"
#include "updater/update_status.h"

namespace {

using testing_support::ToCp932;

TEST(Texts, StoredInCodePage932) {
  const struct {
    const char* stored;
    std::string utf8;
  } cases[] = {
      {kCaption, release_facts::Caption()},
      {kConfirmText, release_facts::BoxNamed("confirm").text},
      {kDoneText, release_facts::BoxNamed("done").text},
      {kPackageBrokenText, release_facts::BoxNamed("package_broken").text},
      {kWriteFailedText, release_facts::BoxNamed("write_failed").text},
      {kNotInstalledText, release_facts::BoxNamed("not_installed").text},
      {kGameKeyPath, release_facts::KeyPath()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToCp932(c.utf8), std::string(c.stored));
  }
  // Two spot checks by hand: "Ｐ" and the key's last word.
  EXPECT_EQ(std::string("\x82\x6f"), std::string(kCaption, 2));
  EXPECT_EQ(std::string("PLOVIK\x83\x41\x83\x43\x83\x89\x83\x93\x83\x68"),
            std::string(kGameKeyPath + 19));
}

TEST(Texts, OutcomeBoxes) {
  for (const UpdateStatus status : kStatuses) {
    SCOPED_TRACE(StatusName(status));
    const OutcomeBox box = OutcomeBoxFor(status);
    EXPECT_EQ(ToCp932(BoxFor(status).text), box.text);
    EXPECT_EQ(BoxFor(status).style, box.style);
  }
}

// The tests' own statement of code page 932's lead bytes, judged by the C
// library's converter: a lead byte alone is a character cut short.
TEST(CodePage932, LeadBytesAsIconvReadsThem) {
  const iconv_t convert = iconv_open("UTF-8", "CP932");
  ASSERT_NE(reinterpret_cast<iconv_t>(-1), convert);
  for (int value = 1; value <= 0xFF; ++value) {
    char byte = static_cast<char>(value);
    char* in = &byte;
    size_t inLeft = 1;
    char out[8];
    char* at = out;
    size_t outLeft = sizeof out;
    iconv(convert, nullptr, nullptr, nullptr, nullptr);
    const bool cutShort =
        iconv(convert, &in, &inLeft, &at, &outLeft) == static_cast<size_t>(-1) && errno == EINVAL;
    EXPECT_EQ(cutShort, testing_support::IsLeadByte(static_cast<unsigned char>(value)))
        << std::hex << value;
  }
  iconv_close(convert);
}

// The stamp as a SYSTEMTIME, its day of the week worked out by the C library.
SYSTEMTIME ExpectedStamp(const release_facts::Payload& row) {
  std::tm date{};
  date.tm_year = row.year - 1900;
  date.tm_mon = row.month - 1;
  date.tm_mday = row.day;
  date.tm_hour = 12;
  timegm(&date);  // fills in tm_wday
  SYSTEMTIME stamp{};
  stamp.wYear = static_cast<WORD>(row.year);
  stamp.wMonth = static_cast<WORD>(row.month);
  stamp.wDayOfWeek = static_cast<WORD>(date.tm_wday);
  stamp.wDay = static_cast<WORD>(row.day);
  stamp.wHour = static_cast<WORD>(row.hour);
  stamp.wMinute = static_cast<WORD>(row.minute);
  stamp.wSecond = static_cast<WORD>(row.second);
  return stamp;
}

TEST(PayloadTable, RowsInOrderOfWriting) {
  const std::vector<release_facts::Payload>& expected = release_facts::Payloads();
  ASSERT_EQ(expected.size(), static_cast<size_t>(kPayloadCount));
  for (int row = 0; row < kPayloadCount; ++row) {
    SCOPED_TRACE(row + 1);
    const PayloadEntry& entry = kPayloadTable[row];
    EXPECT_EQ(expected[row].type, entry.resourceType);
    EXPECT_EQ(expected[row].id, entry.resourceId);
    EXPECT_EQ(expected[row].value, entry.directoryValue);
    EXPECT_EQ(expected[row].joined, entry.fileName);
    const SYSTEMTIME stamp = ExpectedStamp(expected[row]);
    EXPECT_EQ(0, std::memcmp(&stamp, &entry.lastWrite, sizeof(SYSTEMTIME)));
  }
}

}  // namespace
