# Tests of the Qt and SDL backends (offscreen Qt, SDL dummy audio) and the Xvfb smoke test.
if(TARGET spl_qt)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  file(GLOB GUI_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/gui/*.cpp)
  if(GUI_TEST_SOURCES)
    add_executable(test_gui ${GUI_TEST_SOURCES})
    target_compile_options(test_gui PRIVATE ${SPOTLIFT_WARNINGS})
    target_link_libraries(test_gui PRIVATE spl_testsupport spl_qt spl_sdl Qt6::Test GTest::gmock)
    target_compile_definitions(test_gui PRIVATE
      SPOTLIFT_BINARY_DIR="${CMAKE_BINARY_DIR}" SPOTLIFT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(test_gui DISCOVERY_TIMEOUT 60)
  endif()
  # Reads pixels of the screenshots the smoke test takes with xwd.
  add_executable(spotlift-xwdpixel ${CMAKE_SOURCE_DIR}/tools/xwdpixel.cpp)
  target_compile_options(spotlift-xwdpixel PRIVATE ${SPOTLIFT_WARNINGS})
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/smoke/window_smoke.sh)
    add_test(NAME window_smoke
      COMMAND sh ${CMAKE_SOURCE_DIR}/tests/smoke/window_smoke.sh ${CMAKE_BINARY_DIR}
              $<TARGET_FILE:spotlift-xwdpixel>)
    set_tests_properties(window_smoke PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
  endif()
endif()
