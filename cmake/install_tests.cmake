# Checks of what is installed, of the Debian package, and of the README's GNU parallel recipe
# (skipped when their tools are missing; scripts/setup-test installs them).
if(TARGET spotlift)
  add_test(NAME install_check
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/install_check.sh ${CMAKE_BINARY_DIR})
  add_test(NAME package_lint
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/package_lint.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install_check package_lint PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
# The media libraries are not linked, and a WAV does not load them.
add_test(NAME media_on_demand
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/media_on_demand.sh ${CMAKE_BINARY_DIR})
set_tests_properties(media_on_demand PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
add_test(NAME parallel_recipe
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/parallel_recipe.sh ${CMAKE_BINARY_DIR})
set_tests_properties(parallel_recipe PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
