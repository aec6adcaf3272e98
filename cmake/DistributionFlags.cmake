# The distribution's hardening flags, as its own packages are built with: fortified C library
# calls, stack protector, full RELRO (-z now) and position-independent executables. The
# optimisation level comes from the build type and the package carries no debug information,
# so those two flags are left out.
find_program(TB_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            "DEB_CXXFLAGS_MAINT_STRIP=-g -O2" ${TB_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(TB_DISTRIBUTION_${kind} UNIX_COMMAND "${flags}")
endforeach()
add_compile_options(${TB_DISTRIBUTION_CPPFLAGS} ${TB_DISTRIBUTION_CXXFLAGS})
add_link_options(${TB_DISTRIBUTION_LDFLAGS})
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
message(STATUS "Distribution flags: ${TB_DISTRIBUTION_CPPFLAGS} ${TB_DISTRIBUTION_CXXFLAGS} "
               "${TB_DISTRIBUTION_LDFLAGS}")
