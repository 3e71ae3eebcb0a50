# cpack -G DEB: spotlift_VERSION_ARCH.deb of what cmake --install puts in /usr, its
# dependencies found by dpkg-shlibdeps from the libraries the programs link, and the media
# libraries they load.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME spotlift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Spotlift developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut the commercial breaks out of broadcast recordings")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(SPOTLIFT_PACKAGE_MAINTAINER "Spotlift developers <spotlift@spotlift.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SPOTLIFT_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://spotlift.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The window needs Qt's X11/Wayland platform plugins and a Japanese font for its menus; the
# manual opens through xdg-open. The media libraries are loaded only when a recording needs
# them, so no program links them and dpkg-shlibdeps cannot find them: they are listed here,
# the packages of the majors the programs were built for (libavformat59 for 59.27.100).
set(SPOTLIFT_MEDIA_PACKAGES "")
foreach(library libavformat libavcodec libavutil libswresample)
  string(REGEX MATCH "^[0-9]+" major "${LIBAV_${library}_VERSION}")
  if(NOT major)
    message(FATAL_ERROR "no version of ${library} from pkg-config")
  endif()
  string(APPEND SPOTLIFT_MEDIA_PACKAGES ", ${library}${major}")
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins${SPOTLIFT_MEDIA_PACKAGES}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, xdg-utils")
# The long description; CPack puts the summary above it and indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Spotlift reads a recording of a TV or radio broadcast or a streaming capture,
finds the short silences between commercial spots and cuts the stretches whose
length matches a spot. The kept stretches are written as new files beside the
recording; the recording itself is never changed.

The package holds the desktop program spotlift (a window with the volume
graph, playback and mouse editing) and the batch command spotlift-cut, which
does the same for many files and prints plans, reports and progress for
scripts.")
include(CPack)
