# 32-bit x86 Linux code. Not every kernel can execute it, and some tests need a particular
# processor model: those run through qemu-i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -march=i686")
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=i686")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386)
# Debian's multiarch folders for i386 libraries (Google Benchmark for the DLL's benchmark).
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
