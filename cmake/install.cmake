# cmake --install: the programs in bin/, their files in share/spotlift/, the manual pages,
# the bash completion, the desktop entry, the AppStream data and the icons (GNUInstallDirs).
set(SPOTLIFT_DATA_DIR ${CMAKE_INSTALL_DATADIR}/spotlift)

install(TARGETS spotlift-cut RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET spotlift)
  install(TARGETS spotlift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The picture the window needs, the manuals (manual.htm Japanese, manual-en.htm English)
# and the window's icon (the program looks for them beside itself first, then here).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/files/img DESTINATION ${SPOTLIFT_DATA_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/files/manual.htm ${CMAKE_SOURCE_DIR}/files/manual-en.htm
              ${CMAKE_SOURCE_DIR}/files/spotlift.png
        DESTINATION ${SPOTLIFT_DATA_DIR})

# Manual pages, compressed as man-db reads them and as Debian installs them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(SPOTLIFT_MAN_PAGES)
foreach(page spotlift.1 spotlift-cut.1)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_SOURCE_DIR}/man/${page} > ${compressed}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
    COMMENT "Compressing the manual page ${page}")
  list(APPEND SPOTLIFT_MAN_PAGES ${compressed})
endforeach()
set(SPOTLIFT_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${SPOTLIFT_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${SPOTLIFT_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog")
add_custom_target(spotlift-docs ALL DEPENDS ${SPOTLIFT_MAN_PAGES} ${SPOTLIFT_CHANGELOG})
install(FILES ${SPOTLIFT_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Tab completion of spotlift-cut where bash-completion loads it on demand.
install(FILES ${CMAKE_SOURCE_DIR}/completion/spotlift-cut
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The desktop's menu entry, the software centres' data and the icons of the hicolor theme.
if(TARGET spotlift)
  install(FILES ${CMAKE_SOURCE_DIR}/files/desktop/org.spotlift.Spotlift.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/files/desktop/org.spotlift.Spotlift.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/files/desktop/icons/${size}/spotlift.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/files/desktop/icons/spotlift.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The license and the package's own documents.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${SPOTLIFT_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/spotlift)
