# The engine's suites that need no window, sound device or child process, built for node: the
# object model, the frame, the scene loader (tests/core) and the physics world over the
# WebAssembly Bullet (tests/physics). The real file system is used (NODERAWFS), so the suites'
# temporary folders work as on the desktop.
macro(gtest_discover_tests)
endmacro()
add_subdirectory(tests/support ${CMAKE_BINARY_DIR}/web-tests/support EXCLUDE_FROM_ALL)
set(PLATFORMER_WEB_SUITES core physics)
foreach(_suite ${PLATFORMER_WEB_SUITES})
  add_subdirectory(tests/${_suite} ${CMAKE_BINARY_DIR}/web-tests/${_suite} EXCLUDE_FROM_ALL)
  target_link_options(test_${_suite} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1
                      -sEXIT_RUNTIME=1 -sINITIAL_MEMORY=134217728)
endforeach()
add_custom_target(web_tests DEPENDS test_core test_physics)
