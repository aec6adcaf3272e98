# The build's project version, as a header for C++ and the resource scripts (`tb_version`),
# and as a VERSIONINFO resource for each Windows program.
set(TB_VERSION_DIR ${PROJECT_BINARY_DIR}/generated/version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version/tb_version.h.in ${TB_VERSION_DIR}/tb_version.h
               @ONLY)
add_library(tb_version INTERFACE)
target_include_directories(tb_version INTERFACE ${TB_VERSION_DIR})

# Adds the version resource, described as `description`, to the Windows program `target`.
function(tb_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(TB_RC_NAME ${target})
  set(TB_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version/version_info.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  target_link_libraries(${target} PRIVATE tb_version)
endfunction()
