# A window's control ids live in one table (control_table.inc: one TB_CONTROL(name, number)
# line each), read by the C++ headers as macros. The resource compiler reads #define lines
# only: this writes them from the same table into OUTPUT, rewritten only when the table
# changes, and configures again whenever it does.
function(tb_control_ids_header table output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} lines REGEX "^TB_CONTROL\\(")
  file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${table})
  set(defines "// Written by the build from ${shown}: edit that table, not this file.\n")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^TB_CONTROL\\((kId[A-Za-z0-9]+), ([0-9]+)\\)$" "#define \\1 \\2" define
                         "${line}")
    string(APPEND defines "${define}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT "${defines}")
endfunction()
