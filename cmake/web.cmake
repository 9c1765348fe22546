# The WebAssembly build (emcmake cmake ... -DPLATFORMER_WEB_DEPS=build/web-deps): the targets
# the desktop build finds on the system are made here from what scripts/build-web-deps.sh
# built and unpacked, and from emscripten's own GLES 3, EGL and OpenAL.
set(PLATFORMER_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps" CACHE PATH "Output of scripts/build-web-deps.sh")
set(_deps "${PLATFORMER_WEB_DEPS}")
if(NOT EXISTS "${_deps}/bullet/lib/libBulletDynamics.a" OR NOT EXISTS "${_deps}/imgui/imgui_stdlib.cpp")
  message(FATAL_ERROR "web build: run scripts/build-web-deps.sh ${_deps} first")
endif()

# Exceptions are on as on the desktop (nlohmann-json reports through them).
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)

# What this emscripten's libc++ lacks (coroutines under std, floating-point charconv).
set(PLATFORMER_WEB_COMPAT "${CMAKE_SOURCE_DIR}/engine/web/compat")
include_directories(BEFORE SYSTEM "${PLATFORMER_WEB_COMPAT}")

add_library(web_bullet INTERFACE)
target_include_directories(web_bullet SYSTEM INTERFACE "${_deps}/bullet/include")
target_link_libraries(web_bullet INTERFACE "${_deps}/bullet/lib/libBulletDynamics.a"
                      "${_deps}/bullet/lib/libBulletCollision.a" "${_deps}/bullet/lib/libLinearMath.a")
add_library(PkgConfig::BulletPC ALIAS web_bullet)

file(GLOB _imgui_srcs "${_deps}/imgui/imgui*.cpp")
list(FILTER _imgui_srcs EXCLUDE REGEX "imgui_demo\\.cpp$")
add_library(web_imgui STATIC ${_imgui_srcs} "${_deps}/imgui/backends/imgui_impl_opengl3.cpp")
target_include_directories(web_imgui SYSTEM PUBLIC "${_deps}/imgui" "${_deps}/imgui/backends")
target_compile_definitions(web_imgui PUBLIC IMGUI_IMPL_OPENGL_ES3)
target_compile_options(web_imgui PRIVATE -w)
add_library(PkgConfig::ImGuiPC ALIAS web_imgui)
set(ImGuiPC_INCLUDEDIR "${_deps}/imgui")

add_library(web_headers INTERFACE)
target_include_directories(web_headers SYSTEM INTERFACE "${_deps}/include")
add_library(nlohmann_json::nlohmann_json ALIAS web_headers)
add_library(glm::glm ALIAS web_headers)
add_library(web_stb INTERFACE)
target_include_directories(web_stb SYSTEM INTERFACE "${_deps}/include/stb")
add_library(PkgConfig::StbPC ALIAS web_stb)

# The browser provides these: GL through WebGL 2, sound through the Web Audio OpenAL.
add_library(web_gl INTERFACE)
target_link_options(web_gl INTERFACE -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2)
add_library(OpenGL::OpenGL ALIAS web_gl)
add_library(OpenGL::EGL ALIAS web_gl)
add_library(web_openal INTERFACE)
target_link_libraries(web_openal INTERFACE openal)
add_library(OpenAL::OpenAL ALIAS web_openal)
add_library(web_none INTERFACE)
add_library(SDL2::SDL2 ALIAS web_none)
add_library(Threads::Threads ALIAS web_none)

# Desktop-only files of the engine's modules: the SDL window and its input, the headless EGL
# screenshot context. engine/web holds what replaces them.
set(PLATFORMER_DESKTOP_ONLY "/engine/(render/(window|screenshot)|input/sdl_input)\\.cpp$")

# Our libraries are linked whole (see platformer_whole); wasm-ld takes the same flags as ld.
foreach(_lang C CXX)
  set(CMAKE_${_lang}_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
  set(CMAKE_${_lang}_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
endforeach()

# The suites that need no window, compiled for WebAssembly and run under node
# (make test-web-node): GoogleTest from Debian's own source (libgtest-dev ships it).
option(PLATFORMER_WEB_TESTS "Build the window-less test suites for node" OFF)
if(PLATFORMER_WEB_TESTS)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  target_compile_options(gtest PRIVATE -w)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
  endif()
endif()
