# Warnings as errors apply to our own targets only, never to third-party headers.
function(tb_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion -Werror
                                           # GCC 12 at -O3 reports overlaps inside
                                           # std::string's own operator+ (GCC bug 105329).
                                           $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()

include(GoogleTest)

# A GoogleTest program whose cases CTest runs one by one, so `ctest -j` spreads them over the
# cores; the cases are listed when the tests run, not at build time. FILTER (a --gtest_filter
# pattern) keeps some cases out, for a group of their own (tb_discover_gtests); LABELS and
# PROPERTIES go to every case. A cross build, whose programs run only under an emulator, keeps
# one test per program.
function(tb_add_gtest name)
  cmake_parse_arguments(ARG "" "FILTER" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  # Cases run side by side each have a temporary folder of their own.
  if(CMAKE_CROSSCOMPILING)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  else()
    target_link_libraries(${name} PRIVATE tb_gtest_main)
  endif()
  tb_warnings(${name})
  tb_discover_gtests(${name} ${name} FILTER "${ARG_FILTER}" LABELS ${ARG_LABELS}
                     PROPERTIES ${ARG_PROPERTIES})
endfunction()

# Registers the cases of `program` that FILTER selects as the tests `group.*`.
function(tb_discover_gtests group program)
  cmake_parse_arguments(ARG "" "FILTER" "LABELS;PROPERTIES" ${ARGN})
  set(properties ${ARG_PROPERTIES})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(CMAKE_CROSSCOMPILING)
    set(filter "")
    if(ARG_FILTER)
      set(filter "--gtest_filter=${ARG_FILTER}")
    endif()
    add_test(NAME ${group} COMMAND ${program} ${filter})
    if(properties)
      set_tests_properties(${group} PROPERTIES ${properties})
    endif()
    return()
  endif()
  set(filter "")
  if(ARG_FILTER)
    set(filter TEST_FILTER "${ARG_FILTER}")
  endif()
  gtest_discover_tests(${program} TEST_PREFIX "${group}." ${filter} DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
