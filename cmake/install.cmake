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

set(SPOTLIFT_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/generated/spotlift.desktop)
file(GENERATE OUTPUT ${SPOTLIFT_DESKTOP_ENTRY} CONTENT "[Desktop Entry]
Type=Application
Name=Spotlift
GenericName=Commercial cutter
GenericName[ja]=CMカット
Comment=Cut the commercial breaks out of WAV recordings of broadcasts
Comment[ja]=放送を録音したWAVファイルからCMを取り除きます
Exec=${CMAKE_INSTALL_PREFIX}/bin/spotlift %f
Icon=spotlift
Terminal=false
MimeType=audio/x-wav;audio/wav;
Categories=AudioVideo;Audio;AudioVideoEditing;
")
install(FILES ${SPOTLIFT_DESKTOP_ENTRY} DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/files/spotlift.png
        DESTINATION share/icons/hicolor/128x128/apps)
