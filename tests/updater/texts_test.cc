// The texts the updater shows are stored in code page 932, byte for byte
// what an independent conversion (iconv) makes of them.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "updater/messages.h"
#include "updater/payload_table.h"
#include "updater/update_status.h"

namespace {

std::string ToCp932(const std::string& utf8) {
  iconv_t convert = iconv_open("CP932", "UTF-8");
  EXPECT_NE(reinterpret_cast<iconv_t>(-1), convert);
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* at = out.data();
  size_t outLeft = out.size();
  EXPECT_NE(static_cast<size_t>(-1), iconv(convert, &in, &inLeft, &at, &outLeft));
  iconv_close(convert);
  out.resize(out.size() - outLeft);
  return out;
}

TEST(Texts, StoredInCodePage932) {
  const struct {
    const char* stored;
    const char* utf8;
  } cases[] = {
      {kCaption, u8"ＰＬＯＶＩＫアイランド"},
      {kConfirmText,
       u8"修正ファイル ver1.01 "
       u8"に更新します。\n(既にゲーム本体がインストールされている必要があります)"
       u8"\n\nよろしいですか？\n"},
      {kDoneText, u8"更新は完了しました。"},
      {kPackageBrokenText, u8"エラーが発生しました。\nアップデートプログラムが壊れています。"},
      {kWriteFailedText, u8"エラーが発生しました。\nファイルが書き込めません。"},
      {kNotInstalledText,
       u8"ゲーム本体がインストールされていません。\n\nゲーム本体のインストール後に実行してください"
       u8"。"},
      {kGameKeyPath, u8"Software\\Trevalune\\PLOVIKアイランド"},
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
  const struct {
    UpdateStatus status;
    const char* text;
    UINT style;
  } cases[] = {
      {UpdateStatus::Done, kDoneText, 0x40},
      {UpdateStatus::PackageBroken, kPackageBrokenText, 0x30},
      {UpdateStatus::WriteFailed, kWriteFailedText, 0x30},
      {UpdateStatus::NotInstalled, kNotInstalledText, 0x10},
  };
  for (const auto& c : cases) {
    const OutcomeBox box = OutcomeBoxFor(c.status);
    EXPECT_STREQ(c.text, box.text);
    EXPECT_EQ(c.style, box.style);
  }
}

TEST(PayloadTable, RowsInOrderOfWriting) {
  const struct {
    const char* type;
    WORD id;
    const char* value;
    const char* name;
    SYSTEMTIME stamp;
  } expected[] = {
      {"BIN_VQS", 102, "", "PLOVIK.vqs", {2005, 12, 3, 21, 17, 51, 6, 0}},
      {"BIN_DLL1", 103, "DLL", "\\Brisel2.dll", {2005, 12, 2, 13, 10, 29, 45, 0}},
      {"BIN_DLL2", 104, "DLL", "\\Ostrel14.dll", {2005, 12, 5, 9, 14, 28, 26, 0}},
  };
  for (int row = 0; row < kPayloadCount; ++row) {
    SCOPED_TRACE(row + 1);
    const PayloadEntry& entry = kPayloadTable[row];
    EXPECT_STREQ(expected[row].type, entry.resourceType);
    EXPECT_EQ(expected[row].id, entry.resourceId);
    EXPECT_STREQ(expected[row].value, entry.directoryValue);
    EXPECT_STREQ(expected[row].name, entry.fileName);
    EXPECT_EQ(0, std::memcmp(&expected[row].stamp, &entry.lastWrite, sizeof(SYSTEMTIME)));
  }
}

}  // namespace
