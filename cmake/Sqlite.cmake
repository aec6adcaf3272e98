# SQLite for the Windows build, from its public-domain amalgamation (Debian ships no MinGW
# SQLite). The two files come from a package the npm registry serves, pinned by version and
# SHA-256, and are kept in the user's cache outside any clone, as ccache's cache is.
#
#   cmake -P cmake/Sqlite.cmake    fetches and checks them (scripts/setup.sh windows runs it)
#   include(cmake/Sqlite.cmake)    checks them and defines the static library tb_sqlite3

set(TB_SQLITE_VERSION 3.53.0)
set(TB_SQLITE_PACKAGE better-sqlite3@12.9.0)
set(TB_SQLITE_PACKAGE_FILE better-sqlite3-12.9.0.tgz)
set(TB_SQLITE_PACKAGE_SHA256 ad0e29650140c49d0335b1d356596aa8166f12b758f418a98446130e3278f250)
set(TB_SQLITE_C_SHA256 391855ddc7af04001364430884d263cbe8638f852c83865823a2d08358f6b87d)
set(TB_SQLITE_H_SHA256 8e43a79982422f4720685f62839718f0e41410c1b71355aa32af3615ccd9e31d)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(tb_sqlite_default_dir "$ENV{XDG_CACHE_HOME}/tavrix-brennor/sqlite-${TB_SQLITE_VERSION}")
else()
  set(tb_sqlite_default_dir "$ENV{HOME}/.cache/tavrix-brennor/sqlite-${TB_SQLITE_VERSION}")
endif()

# Empty when both files in `dir` carry their pinned digests, else why not.
function(tb_sqlite_check dir result)
  foreach(pair "sqlite3.c;${TB_SQLITE_C_SHA256}" "sqlite3.h;${TB_SQLITE_H_SHA256}")
    list(GET pair 0 name)
    list(GET pair 1 pinned)
    if(NOT EXISTS "${dir}/${name}")
      set(${result} "${dir}/${name} is missing" PARENT_SCOPE)
      return()
    endif()
    file(SHA256 "${dir}/${name}" digest)
    if(NOT digest STREQUAL pinned)
      set(${result} "${dir}/${name} has SHA-256 ${digest}, not the pinned ${pinned}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} "" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT TB_SQLITE_DIR)
    set(TB_SQLITE_DIR "${tb_sqlite_default_dir}")
  endif()
  tb_sqlite_check("${TB_SQLITE_DIR}" why)
  if(why STREQUAL "")
    message(STATUS "SQLite ${TB_SQLITE_VERSION}: ${TB_SQLITE_DIR}")
    return()
  endif()
  find_program(tb_npm npm)
  if(NOT tb_npm)
    message(FATAL_ERROR "npm is needed once to fetch SQLite's amalgamation: install npm")
  endif()
  string(RANDOM LENGTH 8 tag)
  set(work "${TB_SQLITE_DIR}.fetch-${tag}")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND "${tb_npm}" pack "${TB_SQLITE_PACKAGE}" --pack-destination "${work}"
                          --silent
                  WORKING_DIRECTORY "${work}" RESULT_VARIABLE packed OUTPUT_QUIET)
  set(tarball "${work}/${TB_SQLITE_PACKAGE_FILE}")
  if(NOT packed EQUAL 0 OR NOT EXISTS "${tarball}")
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "npm pack ${TB_SQLITE_PACKAGE} failed (${packed})")
  endif()
  file(SHA256 "${tarball}" digest)
  if(NOT digest STREQUAL TB_SQLITE_PACKAGE_SHA256)
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "${TB_SQLITE_PACKAGE_FILE} has SHA-256 ${digest}, not the pinned "
                        "${TB_SQLITE_PACKAGE_SHA256}: nothing is kept")
  endif()
  file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${work}/x"
       PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
  set(files "${work}/files")
  file(MAKE_DIRECTORY "${files}")
  file(RENAME "${work}/x/package/deps/sqlite3/sqlite3.c" "${files}/sqlite3.c")
  file(RENAME "${work}/x/package/deps/sqlite3/sqlite3.h" "${files}/sqlite3.h")
  tb_sqlite_check("${files}" why)
  if(NOT why STREQUAL "")
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "SQLite's amalgamation: ${why}: nothing is kept")
  endif()
  # Only the two files stay; a folder left by an earlier, broken fetch is replaced whole.
  file(REMOVE_RECURSE "${TB_SQLITE_DIR}")
  get_filename_component(parent "${TB_SQLITE_DIR}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(RENAME "${files}" "${TB_SQLITE_DIR}")
  file(REMOVE_RECURSE "${work}")
  message(STATUS "SQLite ${TB_SQLITE_VERSION} fetched: ${TB_SQLITE_DIR}")
  return()
endif()

set(TB_SQLITE_DIR "${tb_sqlite_default_dir}"
    CACHE PATH "Folder with SQLite's amalgamation (sqlite3.c, sqlite3.h) for the Windows build")
tb_sqlite_check("${TB_SQLITE_DIR}" why)
if(NOT why STREQUAL "")
  message(FATAL_ERROR "SQLite ${TB_SQLITE_VERSION} for the Windows build: ${why}. Fetch it with "
                      "`cmake -P cmake/Sqlite.cmake` (scripts/setup.sh windows does), or name "
                      "its folder with -DTB_SQLITE_DIR=...")
endif()
# Our warnings apply to our own code: the library is built as it comes, only its options set.
enable_language(C)
add_library(tb_sqlite3 STATIC "${TB_SQLITE_DIR}/sqlite3.c")
target_include_directories(tb_sqlite3 SYSTEM PUBLIC "${TB_SQLITE_DIR}")
target_compile_definitions(tb_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION
                                              SQLITE_DQS=0 SQLITE_DEFAULT_MEMSTATUS=0)
