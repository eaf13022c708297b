# 32-bit Windows: the release.
set(PLOVIK_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
