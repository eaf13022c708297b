// i686: the import pointer of the stdcall function Name is __imp__Name@bytes,
// and every symbol carries the leading underscore of the C names.
#define SEAM_WRAP_SYMBOL(name, bytes) "___wrap__imp__" #name "@" #bytes
#define SEAM_REAL_SYMBOL(name, bytes) "___real__imp__" #name "@" #bytes
#include "tests/seam/spies_windows.inc"
