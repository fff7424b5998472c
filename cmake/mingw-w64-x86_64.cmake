# Cross-builds the Windows program (64-bit) with Debian's MinGW-w64 compilers:
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The -posix variants carry the C++ threading that GoogleTest's std::mutex needs.
# Test executables run under Wine through tools/wine-run.sh, which keeps its Wine
# prefix inside the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIVOREL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TIVOREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIVOREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TIVOREL_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TIVOREL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in statically (libgcc, libstdc++, winpthread), so the .exe
# needs nothing beyond the DLLs that come with Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest and gtest_discover_tests start the test executables through Wine.
get_filename_component(TIVOREL_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TIVOREL_SOURCE_ROOT}/tools/wine-run.sh)

# GoogleTest is built from Debian's sources (googletest package), never downloaded:
# find_package(GTest) finds this folder's GTestConfig.cmake first.
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/gtest-from-source CACHE PATH "GoogleTest built from /usr/src/googletest")

# Google Benchmark has no MinGW build here, and its numbers would be Wine's.
set(TIVOREL_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks" FORCE)
