# The Windows packages: the ZIP, and the MSI that wixl makes from the same files
# (packaging/windows/). `cpack` makes both; `cpack -G ZIP` only the ZIP.
install(TARGETS tavrix-cli brennor-cli RUNTIME DESTINATION .)
if(TB_BUILD_WIN32_GUI)
  install(TARGETS tavrix brennor RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_PACKAGE_NAME "tavrix-brennor")
set(CPACK_PACKAGE_VENDOR "Tavrix and Brennor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Configure keyboard card readers and update their firmware")
set(CPACK_SYSTEM_NAME "windows-x64")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tavrix-brennor.example.org")
set(CPACK_GENERATOR "ZIP")
# The installer holds the window programs too; without them there is only the ZIP.
if(TB_BUILD_WIN32_GUI)
  list(APPEND CPACK_GENERATOR "External")
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/windows/msi.cmake)
  set(CPACK_TB_WXS ${PROJECT_SOURCE_DIR}/packaging/windows/tavrix-brennor.wxs)
  # wixl runs on the build machine, outside the cross toolchain's search root.
  find_program(CPACK_TB_WIXL wixl NO_CMAKE_FIND_ROOT_PATH)
  find_program(CPACK_TB_MSIBUILD msibuild NO_CMAKE_FIND_ROOT_PATH)
endif()
include(CPack)
