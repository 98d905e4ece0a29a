# The modules the code generator wrote below the source root (the server's working folder) are part of
# the executable while their registration file exists:
#   router/<module>.go, or plugins/router/<module>.go for a package with "plugins" in its name, holds
#   `import _ "<package>/router"`; the package's path from its first "/" on (the whole package when it
#   has none) is its folder below the source root, and every route file <folder>/router/<table>.go is
#   linked through one generated translation unit. The route file includes the table's other files
#   (C++ under the generator's fixed ".go" names) and registers its routes.
# A registration file removed by hand unbinds the module at the next build. The module "system" has no
# registration file: it is the server's own.
#
# Sets VELMO_GENERATED_UNITS (the translation units) and VELMO_GENERATED_MODULES (the folders).

set(VELMO_GENERATED_UNITS "")
set(VELMO_GENERATED_MODULES "")
file(GLOB _registrations CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/router/*.go ${CMAKE_SOURCE_DIR}/plugins/router/*.go)
foreach(_registration ${_registrations})
  file(STRINGS ${_registration} _imports REGEX "import _ \"[^\"]+/router\"")
  foreach(_import ${_imports})
    string(REGEX REPLACE ".*import _ \"([^\"]+)/router\".*" "\\1" _package "${_import}")
    string(FIND "${_package}" "/" _slash)
    if(_slash EQUAL -1)
      set(_folder "/${_package}")
    else()
      string(SUBSTRING "${_package}" ${_slash} -1 _folder)
    endif()
    # Nothing outside the source root, whatever a registration file says.
    if(_folder MATCHES "(^|/)\\.\\.?(/|$)" OR NOT _folder MATCHES "^/[A-Za-z0-9_/]+$")
      message(WARNING "${_registration}: package ${_package} names no folder below the source root; skipped")
      continue()
    endif()
    list(APPEND VELMO_GENERATED_MODULES ${CMAKE_SOURCE_DIR}${_folder})
    file(GLOB _routes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}${_folder}/router/*.go)
    foreach(_route ${_routes})
      get_filename_component(_table ${_route} NAME_WE)
      string(MD5 _tag "${_route}")
      string(SUBSTRING "${_tag}" 0 8 _tag)
      set(_unit ${CMAKE_BINARY_DIR}/generated/modules/${_table}_${_tag}.cpp)
      file(CONFIGURE OUTPUT ${_unit} CONTENT "// Links the generated module file ${_route}.\n#include \"${_route}\"\n")
      list(APPEND VELMO_GENERATED_UNITS ${_unit})
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES VELMO_GENERATED_UNITS)
list(LENGTH VELMO_GENERATED_UNITS _count)
if(_count GREATER 0)
  message(STATUS "generated modules: ${VELMO_GENERATED_MODULES} (${_count} tables)")
endif()
