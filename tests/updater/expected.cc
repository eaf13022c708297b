#include "tests/updater/expected.h"

const char kDoneUtf8[] = u8"更新は完了しました。";
const char kPackageBrokenUtf8[] =
    u8"エラーが発生しました。\nアップデートプログラムが壊れています。";
const char kWriteFailedUtf8[] = u8"エラーが発生しました。\nファイルが書き込めません。";
const char kNotInstalledUtf8[] =
    u8"ゲーム本体がインストールされていません。\n\nゲーム本体のインストール後に実行してください。";
const char kConfirmUtf8[] =
    u8"修正ファイル ver1.01 "
    u8"に更新します。\n(既にゲーム本体がインストールされている必要があります)"
    u8"\n\nよろしいですか？\n";
const char kCaptionUtf8[] = u8"ＰＬＯＶＩＫアイランド";

testing_support::Bytes TestPayload(int row) {
  // The same rule that made the program's payload files (CMakeLists.txt).
  const size_t sizes[] = {40, 10, 3000};
  testing_support::Bytes bytes(sizes[row - 1]);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 7 + row) % 251);
  return bytes;
}

uint64_t StampUtcTicks(int row) {
  // 2005-12-21 17:51:06, 2005-12-13 10:29:45 and 2005-12-09 14:28:26 in
  // Japan (UTC+9, no daylight saving), as FILETIME ticks.
  const uint64_t ticks[] = {127796286660000000ull, 127789109850000000ull, 127785797060000000ull};
  return ticks[row - 1];
}
