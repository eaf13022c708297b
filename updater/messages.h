// Texts, in code page 932, that the updater shows, and the game's key.
#pragma once

extern const char kCaption[];
extern const char kConfirmText[];
extern const char kDoneText[];
extern const char kPackageBrokenText[];
extern const char kWriteFailedText[];
extern const char kNotInstalledText[];
// Under HKEY_CURRENT_USER.
extern const char kGameKeyPath[];
