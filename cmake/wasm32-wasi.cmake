# Cross-compiles ledra to WebAssembly (wasm32-wasi) with clang and wasm-ld,
# against wasi-libc, with libc++'s headers (for <type_traits>; no C++
# runtime is linked) and compiler-rt's wasm32 builtins.  On Debian:
#   clang lld wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32
# (the version of the last two is clang's).  Used by `make wasm` and by the
# JavaScript tests:
#   cmake -S . -B build-wasm -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake
# Such a build makes js/ledra.wasm's module, target ledra_wasm, and nothing
# else.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(LEDRA_WASM_TRIPLE wasm32-wasi)

find_program(LEDRA_WASM_CLANG NAMES clang-14 clang
             DOC "clang with the WebAssembly target")
find_program(LEDRA_WASM_CLANGXX NAMES clang++-14 clang++)
if(NOT LEDRA_WASM_CLANG OR NOT LEDRA_WASM_CLANGXX)
  message(FATAL_ERROR "wasm32-wasi: clang not found (Debian: clang)")
endif()
set(CMAKE_C_COMPILER ${LEDRA_WASM_CLANG})
set(CMAKE_CXX_COMPILER ${LEDRA_WASM_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${LEDRA_WASM_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${LEDRA_WASM_TRIPLE})

# Where Debian puts wasi-libc (headers and libraries) and libc++ for WASI;
# LEDRA_WASI_SYSROOT names another root laid out the same way.
set(LEDRA_WASI_SYSROOT /usr CACHE PATH "Root of wasi-libc and WASI libc++")
set(ledra_wasi_include ${LEDRA_WASI_SYSROOT}/include/${LEDRA_WASM_TRIPLE})
set(ledra_wasi_lib ${LEDRA_WASI_SYSROOT}/lib/${LEDRA_WASM_TRIPLE})
execute_process(COMMAND ${LEDRA_WASM_CLANG} -print-resource-dir
                OUTPUT_VARIABLE ledra_clang_resource
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${LEDRA_WASM_CLANG} -dumpversion
                OUTPUT_VARIABLE ledra_clang_version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "\\..*" "" ledra_clang_major "${ledra_clang_version}")
foreach(need
    "${ledra_wasi_include}/stdlib.h|wasi-libc"
    "${ledra_wasi_lib}/libc.a|wasi-libc"
    "${ledra_wasi_include}/c++/v1/type_traits|libc++-${ledra_clang_major}-dev-wasm32"
    "${ledra_clang_resource}/lib/wasi/libclang_rt.builtins-wasm32.a|libclang-rt-${ledra_clang_major}-dev-wasm32")
  string(REPLACE "|" ";" need "${need}")
  list(GET need 0 file)
  list(GET need 1 package)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "wasm32-wasi: ${file} is missing (Debian: ${package})")
  endif()
endforeach()
find_program(LEDRA_WASM_LD NAMES wasm-ld-${ledra_clang_major} wasm-ld)
if(NOT LEDRA_WASM_LD)
  message(FATAL_ERROR "wasm32-wasi: wasm-ld not found (Debian: lld)")
endif()

# Only the WASI headers: the host's /usr/include must not be searched.
# libc++'s headers come first, as they include the C library's after them.
set(ledra_wasm_c_includes
    "-nostdinc -isystem ${ledra_clang_resource}/include -isystem ${ledra_wasi_include}")
set(ledra_wasm_cxx_includes
    "-nostdinc -isystem ${ledra_wasi_include}/c++/v1 -isystem ${ledra_clang_resource}/include -isystem ${ledra_wasi_include}")
# Features every engine that runs Node 18 or a current browser has:
# memory.copy and memory.fill for memcpy and memset, sign extension,
# non-trapping float conversion, mutable globals.
set(ledra_wasm_features
    "-mbulk-memory -msign-ext -mnontrapping-fptoint -mmutable-globals")
# Every unit is compiled for link-time optimisation, in every build type:
# besides the speed, code generation then runs once the linker knows that
# the module has no threads, and turns thread_local variables into plain
# globals; compiled unit by unit, clang 14 refuses the initial-exec TLS
# model some of them ask for.
set(CMAKE_C_FLAGS_INIT "${ledra_wasm_c_includes} ${ledra_wasm_features} -flto")
set(CMAKE_CXX_FLAGS_INIT "${ledra_wasm_cxx_includes} ${ledra_wasm_features} -flto")
# Executables are modules without a main (the reactor model: the embedder
# calls _initialize, then the exports).  wasm-ld is run directly, with the
# C library and the builtins only: no C++ runtime, and since wasm-ld refuses
# undefined symbols, nothing that would need one links.  (The clang driver
# would also run any wasm-opt on PATH; the build runs it itself.)
set(CMAKE_LINKER ${LEDRA_WASM_LD})
set(CMAKE_C_LINK_EXECUTABLE
    "<CMAKE_LINKER> -m wasm32 <LINK_FLAGS> ${ledra_wasi_lib}/crt1-reactor.o --entry _initialize <OBJECTS> -o <TARGET> <LINK_LIBRARIES> -L${ledra_wasi_lib} -lc ${ledra_clang_resource}/lib/wasi/libclang_rt.builtins-wasm32.a")
set(CMAKE_CXX_LINK_EXECUTABLE ${CMAKE_C_LINK_EXECUTABLE})
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_EXECUTABLE_SUFFIX_C .wasm)
set(CMAKE_EXECUTABLE_SUFFIX_CXX .wasm)
# Release is optimised for speed: -O3 with wasm-opt -O3 (js/CMakeLists.txt)
# converts 5-10% faster than -Os with wasm-opt -Os, whose module is 17%
# smaller (12% gzipped); -O2 is as fast as -O3.
set(CMAKE_C_FLAGS_RELEASE_INIT "-O3 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O3 -DNDEBUG")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "--lto-O3")

# The checks CMake runs on the compilers only compile.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
