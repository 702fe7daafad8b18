# What is shipped, on both platforms: the programs, their notices (copyright), and on Linux their
# manual pages, the changelog and the Debian package. Everything here follows one list of programs.

# A program joins the list once its target exists; its manual page is packaging/man/<program>.1.in,
# and packaging/copyright/<program>, when present, adds the notices of what is compiled into it.
set(VORNIC_SHIPPED_PROGRAMS vornic-update)
if(TARGET vornic-info)
  list(APPEND VORNIC_SHIPPED_PROGRAMS vornic-info)
endif()
if(TARGET vornic-station)
  list(APPEND VORNIC_SHIPPED_PROGRAMS vornic-station)
endif()

# release.sh builds this target and reads the list back to fill the Windows zip.
add_custom_target(vornic-shipped ALL)
add_dependencies(vornic-shipped ${VORNIC_SHIPPED_PROGRAMS})
list(JOIN VORNIC_SHIPPED_PROGRAMS "\n" _vornic_program_lines)
file(WRITE ${CMAKE_BINARY_DIR}/shipped-programs.txt "${_vornic_program_lines}\n")

# The machine-readable copyright file: the Debian package's copyright, the zip's LICENSES.txt.
set(_vornic_copyright_parts ${CMAKE_SOURCE_DIR}/packaging/copyright/common)
foreach(program IN LISTS VORNIC_SHIPPED_PROGRAMS)
  if(EXISTS ${CMAKE_SOURCE_DIR}/packaging/copyright/${program})
    list(APPEND _vornic_copyright_parts ${CMAKE_SOURCE_DIR}/packaging/copyright/${program})
  endif()
endforeach()
list(APPEND _vornic_copyright_parts ${CMAKE_SOURCE_DIR}/packaging/copyright/licenses)
set(_vornic_copyright_text "")
foreach(part IN LISTS _vornic_copyright_parts)
  file(READ ${part} _vornic_part_text)
  string(APPEND _vornic_copyright_text "${_vornic_part_text}")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/copyright "${_vornic_copyright_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_vornic_copyright_parts})

if(WIN32)
  return()
endif()

set(VORNIC_MAINTAINER "MIRENTA firmware team <firmware@mirenta.example>" CACHE STRING
    "The Debian package's Maintainer field")
set(VORNIC_UDEV_RULES_DIR "/usr/lib/udev/rules.d" CACHE PATH "Where udev reads its rules")
set(_vornic_doc_dir share/doc/${VORNIC_PRODUCT_NAME})

# The manual pages carry the date of the changelog's top entry, so a release's pages name its day.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog _vornic_trailers REGEX "^ -- ")
list(GET _vornic_trailers 0 _vornic_top_trailer)
if(NOT _vornic_top_trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in the top entry's trailer line")
endif()
set(_vornic_day ${CMAKE_MATCH_1})
set(_vornic_year ${CMAKE_MATCH_3})
set(_vornic_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _vornic_months ${CMAKE_MATCH_2} _vornic_month)
math(EXPR _vornic_month "${_vornic_month} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" _vornic_month ${_vornic_month})
string(REGEX REPLACE "^([0-9])$" "0\\1" _vornic_day ${_vornic_day})
set(VORNIC_RELEASE_DATE "${_vornic_year}-${_vornic_month}-${_vornic_day}")

# gzip -9n: no name and no time in the header, so two builds give the same bytes.
set(_vornic_compressed ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
foreach(program IN LISTS VORNIC_SHIPPED_PROGRAMS)
  configure_file(packaging/man/${program}.1.in ${CMAKE_BINARY_DIR}/man/${program}.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${program}.1.gz
    COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/man/${program}.1 > ${CMAKE_BINARY_DIR}/man/${program}.1.gz
    DEPENDS ${CMAKE_BINARY_DIR}/man/${program}.1 VERBATIM)
  list(APPEND _vornic_compressed ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${program}.1.gz DESTINATION share/man/man1)
endforeach()
add_custom_target(vornic-compressed-docs ALL DEPENDS ${_vornic_compressed})
add_dependencies(vornic-shipped vornic-compressed-docs)

# Installation: the programs, the udev rule that lets the logged-in user reach the bridge, the guide.
install(TARGETS ${VORNIC_SHIPPED_PROGRAMS} RUNTIME DESTINATION bin)
install(FILES packaging/60-vornic-cp2112.rules DESTINATION ${VORNIC_UDEV_RULES_DIR})
install(FILES docs/troubleshooting.md ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${_vornic_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VORNIC_PRODUCT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VORNIC_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VORNIC_DESCRIPTION}")
# The extended description, under the summary line. Read here: CPack escapes the apostrophes of a
# description file it reads itself.
file(READ ${CMAKE_SOURCE_DIR}/packaging/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/description)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Depends comes from the binaries (dpkg-shlibdeps): apt then refuses a system whose C or C++
# library is older than the one the programs were linked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
