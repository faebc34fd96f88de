# What `cmake --install` lays out: the four programs in bin/, their files in share/kestrano/, the
# desktop entries, icons and AppStream data. The build tree gets the same bin/ and
# share/kestrano/ as links, so the programs find each other and their files the same way built
# and installed (core/install_layout.h), and an installed program never looks at the sources.
include(GNUInstallDirs)

set(KESTRANO_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(KESTRANO_PACKAGING_OUT "${PROJECT_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${KESTRANO_PACKAGING_OUT}")

# The program reports CURRENT_VERSION to the relay and the update checker; the package, the
# AppStream release and the project must say the same.
file(STRINGS "${PROJECT_SOURCE_DIR}/src/core/version.h" version_line REGEX "CURRENT_VERSION = ")
string(REGEX MATCH "\"([^\"]*)\"" version_match "${version_line}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "src/core/version.h says ${CMAKE_MATCH_1} but project() says "
                      "${PROJECT_VERSION}: change both together")
endif()
file(STRINGS "${PROJECT_SOURCE_DIR}/src/core/vendor.h" vendor_line
     REGEX "DEFAULT_VENDOR_BASE_URL = ")
string(REGEX MATCH "\"([^\"]*)\"" vendor_match "${vendor_line}")
set(KESTRANO_VENDOR_URL "${CMAKE_MATCH_1}/tools/bni/kestrano")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/src/core/version.h" "${PROJECT_SOURCE_DIR}/src/core/vendor.h")
# SOURCE_DATE_EPOCH (scripts/package.sh sets it from the last commit) keeps packages repeatable.
string(TIMESTAMP KESTRANO_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KESTRANO_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(KESTRANO_PACKAGE_MAINTAINER "Kestrano <support@kestrano.app>"
    CACHE STRING "Maintainer of the Debian package")

# Programs.
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
foreach(program kestrano kestrano-cli kestrano-remote kestrano-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    get_target_property(program_dir ${program} BINARY_DIR)
    file(CREATE_LINK "${program_dir}/${program}" "${PROJECT_BINARY_DIR}/bin/${program}" SYMBOLIC)
  endif()
endforeach()

# Desktop entries and AppStream data (only with the desktop program they launch).
if(TARGET kestrano)
  install(FILES "${KESTRANO_PACKAGING_DIR}/kestrano.desktop"
                "${KESTRANO_PACKAGING_DIR}/kestrano-practice.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  configure_file("${KESTRANO_PACKAGING_DIR}/app.kestrano.Kestrano.metainfo.xml.in"
                 "${KESTRANO_PACKAGING_OUT}/app.kestrano.Kestrano.metainfo.xml" @ONLY)
  install(FILES "${KESTRANO_PACKAGING_OUT}/app.kestrano.Kestrano.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  install(FILES "${KESTRANO_PACKAGING_DIR}/kestrano.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
  # The bitmap icon is drawn from the SVG at build time, never kept as a second drawing.
  find_program(RSVG_CONVERT rsvg-convert)
  if(RSVG_CONVERT)
    set(icon_png "${KESTRANO_PACKAGING_OUT}/kestrano.png")
    add_custom_command(OUTPUT "${icon_png}"
      COMMAND "${RSVG_CONVERT}" -w 256 -h 256 -o "${icon_png}" "${KESTRANO_PACKAGING_DIR}/kestrano.svg"
      DEPENDS "${KESTRANO_PACKAGING_DIR}/kestrano.svg" VERBATIM)
    add_custom_target(kestrano_icon ALL DEPENDS "${icon_png}")
    install(FILES "${icon_png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps")
  else()
    message(WARNING "rsvg-convert (Debian package librsvg2-bin) is missing: the 256x256 icon "
                    "is not installed. scripts/setup.sh installs it.")
  endif()
endif()

# Copyright and changelog where Debian keeps them.
configure_file("${KESTRANO_PACKAGING_DIR}/changelog.in" "${KESTRANO_PACKAGING_OUT}/changelog" @ONLY)
execute_process(COMMAND gzip -n -9 -c
                INPUT_FILE "${KESTRANO_PACKAGING_OUT}/changelog"
                OUTPUT_FILE "${KESTRANO_PACKAGING_OUT}/changelog.gz"
                COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${KESTRANO_PACKAGING_DIR}/copyright" "${KESTRANO_PACKAGING_OUT}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/kestrano")
