// The program's first step, before it opens anything.
#pragma once

namespace linux_program {

// Opens /dev/null for each standard descriptor the program was started
// without, so that no file it opens takes that place: a question would read
// its answer from the terminal, or the record would go into a file.
void OpenMissingStandardDescriptors();

}  // namespace linux_program
