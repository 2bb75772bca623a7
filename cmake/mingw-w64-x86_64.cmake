# Cross-compiles for Windows x64 with Debian's MinGW-w64 (POSIX threads, for std::thread) against
# the libraries scripts/windows-deps.sh builds into .deps/windows/prefix; programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

set(QRL_WINDOWS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../.deps/windows/prefix" CACHE PATH
    "Where scripts/windows-deps.sh installed the cross-built libraries")
get_filename_component(QRL_WINDOWS_PREFIX "${QRL_WINDOWS_PREFIX}" ABSOLUTE)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet} "${QRL_WINDOWS_PREFIX}")
set(CMAKE_PREFIX_PATH "${QRL_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${QRL_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${triplet}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Test programs run under Wine with their DLLs found where they were built.
get_filename_component(qrl_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${qrl_wine_run}")
