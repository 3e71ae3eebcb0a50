# The desktop program: Qt 6 window backend, SDL2 media device, the spotlift executable.
find_package(Qt6 REQUIRED COMPONENTS Widgets Gui)
find_package(SDL2 REQUIRED)

file(GLOB QT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/qt/*.cpp)
add_library(spl_qt STATIC ${QT_SOURCES})
target_compile_options(spl_qt PRIVATE ${SPOTLIFT_WARNINGS})
target_link_libraries(spl_qt PUBLIC spl_platform Qt6::Widgets Qt6::Gui)

file(GLOB SDL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/sdl/*.cpp)
if(SDL_SOURCES)
  add_library(spl_sdl STATIC ${SDL_SOURCES})
  target_compile_options(spl_sdl PRIVATE ${SPOTLIFT_WARNINGS})
  set(SPL_SDL_SCOPE PUBLIC)
else()
  # No media device yet: an empty interface library keeps the links below valid.
  add_library(spl_sdl INTERFACE)
  set(SPL_SDL_SCOPE INTERFACE)
endif()
if(TARGET SDL2::SDL2)
  target_link_libraries(spl_sdl ${SPL_SDL_SCOPE} spl_platform SDL2::SDL2)
else()
  target_include_directories(spl_sdl ${SPL_SDL_SCOPE} ${SDL2_INCLUDE_DIRS})
  target_link_libraries(spl_sdl ${SPL_SDL_SCOPE} spl_platform ${SDL2_LIBRARIES})
endif()

add_executable(spotlift ${CMAKE_SOURCE_DIR}/app/main.cpp)
target_compile_options(spotlift PRIVATE ${SPOTLIFT_WARNINGS})
target_link_libraries(spotlift PRIVATE spl_app spl_qt spl_sdl)

# Files beside the program, so build/spotlift runs in place.
file(GLOB_RECURSE SPOTLIFT_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/files ${CMAKE_SOURCE_DIR}/files/*)
list(FILTER SPOTLIFT_FILES EXCLUDE REGEX "^desktop/")  # the desktop's menu and icons: installed only
foreach(f ${SPOTLIFT_FILES})
  configure_file(${CMAKE_SOURCE_DIR}/files/${f} ${CMAKE_BINARY_DIR}/${f} COPYONLY)
endforeach()
