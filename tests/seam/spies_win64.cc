// x86-64: the import pointer of Name is __imp_Name.
#define SEAM_WRAP_SYMBOL(name, bytes) "__wrap___imp_" #name
#define SEAM_REAL_SYMBOL(name, bytes) "__real___imp_" #name
#include "tests/seam/spies_windows.inc"
