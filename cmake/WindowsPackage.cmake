# The Windows ZIP: the two command-line programs and the README. The windows need Qt, which
# is not built for Windows here.
install(TARGETS tavrix-cli brennor-cli RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_PACKAGE_NAME "tavrix-brennor")
set(CPACK_PACKAGE_VENDOR "Tavrix and Brennor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Configure keyboard card readers and update their firmware")
set(CPACK_SYSTEM_NAME "windows-x64")
set(CPACK_GENERATOR "ZIP")
include(CPack)
