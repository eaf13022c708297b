// The terminal's message boxes (the POSIX layer's MessageBoxA), as the
// Linux program drives them.
#pragma once

namespace platform {

// From now on questions are answered Yes without reading standard input.
void AnswerQuestionsYes();

// Lets the signals held since a question was answered Yes take effect.
void ReleaseHeldSignals();

}  // namespace platform
