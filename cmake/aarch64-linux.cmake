# 64-bit Arm Linux code, with Debian's arm64 libraries (libpng) from the multiarch folders. The
# compiler is Debian's clang with the arm64 C and C++ libraries of the cross toolchain packages:
# Debian's own arm64 cross g++ cannot be installed beside g++-multilib, which the i386 build needs.
# This machine runs the code only through qemu-aarch64, with Debian's arm64 C and C++ libraries
# from the multiarch folders (the cross toolchain's own C library, of another release than those,
# must not be mixed with them).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# Libraries that nothing uses are left out, as Debian's g++ does by default.
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--as-needed)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -Wl,--as-needed)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -Wl,--as-needed)
# The installed files are stripped by the arm64 binutils (this machine's own know only x86).
set(CMAKE_STRIP aarch64-linux-gnu-strip)
