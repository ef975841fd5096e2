# Libraries of the Windows cross-build, made from Debian's own packages, under the target names
# the host's CMake files use on Linux:
#   nlohmann_json::nlohmann_json  the header-only JSON library of nlohmann-json3-dev, alone in an
#                                 include folder of its own (never /usr/include, whose glibc headers
#                                 must not reach the Windows compiler);
#   PkgConfig::BROTLI_DEC         the Brotli decoder compiled from Debian's brotli source package,
#                                 unpacked by scripts/windows.sh into TALMEK_BROTLI_SOURCES;
#   ZLIB::ZLIB                    zlib (gzip answers of the LAN server) compiled from Debian's zlib
#                                 source package, unpacked by scripts/windows.sh into TALMEK_ZLIB_SOURCES;
#   GTest::gtest, GTest::gtest_main  GoogleTest compiled from /usr/src/googletest (package googletest).
# SHA-256 and the random source come from the system (BCrypt), sockets from Winsock.

set(TALMEK_DEPENDANCES_WINDOWS ${CMAKE_BINARY_DIR}/dependances)
enable_language(C)

# ---- nlohmann/json -------------------------------------------------------------------------------
set(TALMEK_NLOHMANN_SOURCE /usr/include/nlohmann CACHE PATH "Headers of nlohmann-json3-dev")
if(NOT EXISTS ${TALMEK_NLOHMANN_SOURCE}/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp absent de ${TALMEK_NLOHMANN_SOURCE} (paquet nlohmann-json3-dev)")
endif()
file(MAKE_DIRECTORY ${TALMEK_DEPENDANCES_WINDOWS}/include)
file(COPY ${TALMEK_NLOHMANN_SOURCE} DESTINATION ${TALMEK_DEPENDANCES_WINDOWS}/include)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${TALMEK_DEPENDANCES_WINDOWS}/include)

# ---- Brotli decoder ------------------------------------------------------------------------------
set(TALMEK_BROTLI_SOURCES "" CACHE PATH "Unpacked brotli source package (scripts/windows.sh fetches it)")
if(NOT EXISTS ${TALMEK_BROTLI_SOURCES}/c/include/brotli/decode.h)
  message(FATAL_ERROR "Sources de Brotli introuvables (TALMEK_BROTLI_SOURCES=${TALMEK_BROTLI_SOURCES}) : "
                      "lancez scripts/windows.sh, qui les prend dans le paquet source Debian.")
endif()
file(GLOB TALMEK_BROTLI_DEC ${TALMEK_BROTLI_SOURCES}/c/common/*.c ${TALMEK_BROTLI_SOURCES}/c/dec/*.c)
add_library(talmek_brotlidec STATIC ${TALMEK_BROTLI_DEC})
set_target_properties(talmek_brotlidec PROPERTIES LINKER_LANGUAGE C C_STANDARD 99)
target_include_directories(talmek_brotlidec SYSTEM PUBLIC ${TALMEK_BROTLI_SOURCES}/c/include)
target_compile_options(talmek_brotlidec PRIVATE -O2 -w)
add_library(PkgConfig::BROTLI_DEC ALIAS talmek_brotlidec)

# ---- zlib ----------------------------------------------------------------------------------------
set(TALMEK_ZLIB_SOURCES "" CACHE PATH "Unpacked zlib source package (scripts/windows.sh fetches it)")
if(NOT EXISTS ${TALMEK_ZLIB_SOURCES}/zlib.h)
  message(FATAL_ERROR "Sources de zlib introuvables (TALMEK_ZLIB_SOURCES=${TALMEK_ZLIB_SOURCES}) : "
                      "lancez scripts/windows.sh, qui les prend dans le paquet source Debian.")
endif()
# The library itself, without the gz* file functions (the server compresses in memory).
set(TALMEK_ZLIB_C adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil)
list(TRANSFORM TALMEK_ZLIB_C PREPEND ${TALMEK_ZLIB_SOURCES}/)
list(TRANSFORM TALMEK_ZLIB_C APPEND .c)
add_library(talmek_zlib STATIC ${TALMEK_ZLIB_C})
set_target_properties(talmek_zlib PROPERTIES LINKER_LANGUAGE C)
target_include_directories(talmek_zlib SYSTEM PUBLIC ${TALMEK_ZLIB_SOURCES})
target_compile_options(talmek_zlib PRIVATE -O2 -w)
add_library(ZLIB::ZLIB ALIAS talmek_zlib)

# ---- GoogleTest ----------------------------------------------------------------------------------
if(TALMEK_TESTS)
  set(TALMEK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "Sources of GoogleTest (package googletest)")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TALMEK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest names its targets GTest::gtest and GTest::gtest_main itself. The suites' main
  # under Wine replaces the one of gtest_main: a crash ends the process with a failure status
  # instead of opening Wine's debugger (which can turn it into exit 0).
  set_property(TARGET gtest_main PROPERTY SOURCES ${PROJECT_SOURCE_DIR}/host/tests/principal_windows.cpp)
  # Each connection costs Wine tens of milliseconds on a busy machine: the LAN suites' per-test limit
  # (120 s on Linux) is raised.
  set(TALMEK_DELAI_ESSAIS_LAN 600)
  # Tests are listed by running each suite under Wine when ctest starts, not at build time.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
