# Makes the MSI from the files CPack installed: the script of CPack's External generator.
# By hand, from any folder holding the installed files (a test builds a higher version so):
#   cmake -DCPACK_TEMPORARY_DIRECTORY=STAGE -DCPACK_PACKAGE_VERSION=1.8.1
#         -DCPACK_PACKAGE_VENDOR=NAME -DTB_MSI_OUTPUT=OUT.msi -P packaging/windows/msi.cmake
cmake_minimum_required(VERSION 3.25)

# wixl makes the package, msibuild (msitools) mends its File table.
foreach(tool wixl:wixl msibuild:msitools)
  string(REPLACE ":" ";" tool ${tool})
  list(GET tool 0 program)
  list(GET tool 1 package)
  string(TOUPPER "CPACK_TB_${program}" variable)
  if(NOT ${variable})
    find_program(${variable} ${program})
  endif()
  if(NOT ${variable})
    message(FATAL_ERROR "${program} not found: install the ${package} package, or make only the ZIP (cpack -G ZIP)")
  endif()
endforeach()
if(NOT CPACK_TB_WXS)
  set(CPACK_TB_WXS ${CMAKE_CURRENT_LIST_DIR}/tavrix-brennor.wxs)
endif()
# The uninstall entry's links and icon.
if(NOT CPACK_PACKAGE_HOMEPAGE_URL)
  set(CPACK_PACKAGE_HOMEPAGE_URL "https://tavrix-brennor.example.org")
endif()
# wixl takes sources only beside the folder it runs in: the icon goes there for the run.
set(icon product-icon.ico)
configure_file(${CMAKE_CURRENT_LIST_DIR}/../../tavrix/win32/tavrix.ico
               ${CPACK_TEMPORARY_DIRECTORY}/${icon} COPYONLY)
foreach(required CPACK_TEMPORARY_DIRECTORY CPACK_PACKAGE_VERSION CPACK_PACKAGE_VENDOR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "msi.cmake: ${required} is not set")
  endif()
endforeach()

# The installer compares three numbers; a rebuild of this version must replace it too, and
# wixl cannot say "up to and including", so the range ends below the next patch version.
if(NOT CPACK_PACKAGE_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "msi.cmake: the version must be MAJOR.MINOR.PATCH, not ${CPACK_PACKAGE_VERSION}")
endif()
math(EXPR next_patch "${CMAKE_MATCH_3} + 1")
set(upgrade_below "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${next_patch}")

if(DEFINED TB_MSI_OUTPUT)
  set(msi ${TB_MSI_OUTPUT})
else()
  set(msi ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
endif()
get_filename_component(msi ${msi} ABSOLUTE)

# wixl finds each file's Source beside the folder it runs in.
execute_process(
  COMMAND ${CPACK_TB_WIXL} --arch x64 --define Version=${CPACK_PACKAGE_VERSION}
          --define UpgradeBelow=${upgrade_below} --define Vendor=${CPACK_PACKAGE_VENDOR}
          --define HomePage=${CPACK_PACKAGE_HOMEPAGE_URL} --define IconFile=${icon}
          --output ${msi} ${CPACK_TB_WXS}
  WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY}
  RESULT_VARIABLE status)
file(REMOVE ${CPACK_TEMPORARY_DIRECTORY}/${icon})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wixl failed (${status}) making ${msi}")
endif()
# What wixl cannot write, written into the database afterwards with msibuild.
if(NOT CPACK_TB_MSIBUILD)
  find_program(CPACK_TB_MSIBUILD msibuild)
endif()
if(NOT CPACK_TB_MSIBUILD)
  message(FATAL_ERROR "msibuild not found: install the msitools package")
endif()
function(tb_msi_query what query)
  execute_process(COMMAND ${CPACK_TB_MSIBUILD} ${msi} -q "${query}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "msibuild failed (${status}) ${what}")
  endif()
endfunction()
# The signing policy's components go in only when their property asks for them (the value a
# registry search found counts too, as "#1"); wixl takes no component conditions.
tb_msi_query("setting the condition of RequireSignedImages"
  "UPDATE `Component` SET `Condition` = 'REQUIRESIGNEDIMAGES = \"1\" OR REQUIRESIGNEDIMAGES = \"#1\"' WHERE `Component` = 'RequireSignedImages'")
tb_msi_query("setting the condition of ForbidUserKeys"
  "UPDATE `Component` SET `Condition` = 'ALLOWUSERKEYS = \"0\" OR ALLOWUSERKEYS = \"#0\"' WHERE `Component` = 'ForbidUserKeys'")
# The command line's values reach the installing service only for secure properties; wixl
# lists its upgrade properties there and takes no Secure attribute.
tb_msi_query("marking the policy's properties secure"
  "UPDATE `Property` SET `Value` = 'OLDER_INSTALLED;NEWER_INSTALLED;REQUIRESIGNEDIMAGES;ALLOWUSERKEYS' WHERE `Property` = 'SecureCustomProperties'")

# wixl leaves the File table's Version empty, and Windows Installer then treats the programs
# as unversioned files. Each gets the version its own VERSIONINFO carries, read from the
# fixed part of the resource (signature FEEF04BD, then the structure's version, then the
# file version's high and low words), and the resource's language (US English).
function(tb_file_version exe out)
  file(READ ${exe} hex HEX)
  string(FIND "${hex}" "bd04effe" at)
  math(EXPR odd "${at} % 2")
  if(at LESS 0 OR odd)
    message(FATAL_ERROR "msi.cmake: no version resource in ${exe}")
  endif()
  set(words "")
  foreach(offset 16 24)  # dwFileVersionMS, dwFileVersionLS: little-endian
    math(EXPR start "${at} + ${offset}")
    string(SUBSTRING "${hex}" ${start} 8 dword)
    foreach(half 4 0)  # the high word first
      string(SUBSTRING "${dword}" ${half} 4 word)
      string(SUBSTRING "${word}" 2 2 high)
      string(SUBSTRING "${word}" 0 2 low)
      math(EXPR number "0x${high}${low}")
      list(APPEND words ${number})
    endforeach()
  endforeach()
  list(JOIN words "." version)
  set(${out} ${version} PARENT_SCOPE)
endfunction()
set(queries "")
foreach(entry TavrixExe:tavrix.exe BrennorExe:brennor.exe TavrixCliExe:tavrix-cli.exe
              BrennorCliExe:brennor-cli.exe)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 id)
  list(GET entry 1 name)
  tb_file_version(${CPACK_TEMPORARY_DIRECTORY}/${name} version)
  list(APPEND queries -q "UPDATE `File` SET `Version` = '${version}', `Language` = '1033' WHERE `File` = '${id}'")
endforeach()
execute_process(COMMAND ${CPACK_TB_MSIBUILD} ${msi} ${queries} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild failed (${status}) setting the file versions in ${msi}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
