# cmake --install: the programs with their files in <prefix>/lib/spotlift/, links in
# <prefix>/bin/, a desktop entry for WAV files and the icon in the hicolor theme.
set(SPOTLIFT_INSTALL_DIR lib/spotlift)

install(TARGETS spotlift spotlift-cut RUNTIME DESTINATION ${SPOTLIFT_INSTALL_DIR})
# img/01.bmp, manual.htm and the icon live beside the program, as in the build directory.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/files/ DESTINATION ${SPOTLIFT_INSTALL_DIR})

# The programs find their files through their own path (/proc/self/exe), so the links in
# bin/ may point into lib/spotlift/.
foreach(program spotlift spotlift-cut)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(REMOVE \"\${bin}/${program}\")
    file(CREATE_LINK \"../${SPOTLIFT_INSTALL_DIR}/${program}\" \"\${bin}/${program}\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/${program} -> ../${SPOTLIFT_INSTALL_DIR}/${program}\")
  ")
endforeach()

# The desktop entry names the program by the prefix given at install time (--prefix).
install(CODE "
  set(SPOTLIFT_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/spotlift.desktop\")
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/spotlift.desktop.in\" \"\${entry}\" @ONLY)
  message(STATUS \"Installing: \${entry}\")
")
install(FILES ${CMAKE_SOURCE_DIR}/files/spotlift.png
        DESTINATION share/icons/hicolor/128x128/apps)
