# 64-bit Windows: the same sources; its tests run under wine64, also on
# hosts that cannot run 32-bit x86 code.
set(PLOVIK_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
