# What the Windows cross build takes in place of the Linux packages: GoogleTest built from the
# sources Debian ships, CLI11's headers, and the platform's own HID, SetupAPI, WinSCard and
# timer libraries (linked by the targets that use them), and SQLite built from its amalgamation.

if(BUILD_TESTING)
  set(TB_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (libgtest-dev)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # Its own CMake files name the targets GTest::gtest, GTest::gmock, GTest::gtest_main.
  add_subdirectory(${TB_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# CLI11 is header-only; the cross build must not see the rest of the host's /usr/include.
find_path(TB_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TB_CLI11_INCLUDE)
  message(FATAL_ERROR "CLI11 headers not found: install libcli11-dev")
endif()
set(tb_cli11_dir ${CMAKE_BINARY_DIR}/cli11-include)
file(MAKE_DIRECTORY ${tb_cli11_dir})
file(CREATE_LINK ${TB_CLI11_INCLUDE}/CLI ${tb_cli11_dir}/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${tb_cli11_dir})

# nlohmann-json is header-only too; the same link keeps the rest of /usr/include away.
find_path(TB_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TB_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann-json headers not found: install nlohmann-json3-dev")
endif()
set(tb_json_dir ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${tb_json_dir})
file(CREATE_LINK ${TB_JSON_INCLUDE}/nlohmann ${tb_json_dir}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${tb_json_dir})

include(${CMAKE_CURRENT_LIST_DIR}/Sqlite.cmake)
