# The Windows ZIP: the command-line programs, the native window programs and the README.
install(TARGETS tavrix-cli brennor-cli RUNTIME DESTINATION .)
if(TB_BUILD_WIN32_GUI)
  install(TARGETS tavrix brennor RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_PACKAGE_NAME "tavrix-brennor")
set(CPACK_PACKAGE_VENDOR "Tavrix and Brennor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Configure keyboard card readers and update their firmware")
set(CPACK_SYSTEM_NAME "windows-x64")
set(CPACK_GENERATOR "ZIP")
include(CPack)
