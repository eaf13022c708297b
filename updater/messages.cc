// The texts the updater shows and the key it reads. The source is UTF-8;
// the compiler stores every string in code page 932 (-fexec-charset=CP932),
// the ANSI code page the program runs under. The build defines
// PLOVIK_RELEASE_LABEL ("ver1.01") from the project's version.
#include "updater/messages.h"

const char kCaption[] = "ＰＬＯＶＩＫアイランド";
const char kConfirmText[] =
    "修正ファイル " PLOVIK_RELEASE_LABEL
    " に更新します。\n(既にゲーム本体がインストールされている必要があります)\n\nよろしいですか？\n";
const char kDoneText[] = "更新は完了しました。";
const char kPackageBrokenText[] = "エラーが発生しました。\nアップデートプログラムが壊れています。";
const char kWriteFailedText[] = "エラーが発生しました。\nファイルが書き込めません。";
const char kNotInstalledText[] =
    "ゲーム本体がインストールされていません。\n\nゲーム本体のインストール後に実行してください。";
const char kGameKeyPath[] = "Software\\Trevalune\\PLOVIKアイランド";
