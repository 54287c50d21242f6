# SPDX-License-Identifier: MIT
# One target carries the compile settings every Fendrake target shares.
add_library(fk_config INTERFACE)
target_compile_features(fk_config INTERFACE cxx_std_20)
target_compile_options(fk_config INTERFACE -Wall -Wextra)
target_compile_definitions(fk_config INTERFACE
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_FOREACH
  FENDRAKE_VERSION="${PROJECT_VERSION}")
target_include_directories(fk_config INTERFACE ${PROJECT_SOURCE_DIR}/src)
if(FENDRAKE_FUZZ)
  # Instrument the whole core for coverage-guided fuzzing; the fuzzer main links only into fuzz targets.
  target_compile_options(fk_config INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(fk_config INTERFACE -fsanitize=address,undefined)
endif()
if(FENDRAKE_SANITIZE)
  target_compile_options(fk_config INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(fk_config INTERFACE -fsanitize=address,undefined)
endif()

# fendrake_add_gtest(NAME SOURCES a.cpp b.cpp LIBS fk_x [LABELS smb] [ENV K=V ...])
# One executable per unit; every case is registered with CTest.
function(fendrake_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE fk_config ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(props "")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_ENV)
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES ${props}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# fendrake_add_qtest(NAME SOURCES a.cpp LIBS fk_ui_x [LABELS smb] [ENV K=V ...])
# A QTest widget test: one executable (QTEST_MAIN), run offscreen with a private runtime folder.
function(fendrake_add_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE fk_config ${T_LIBS} Qt6::Test Qt6::Widgets)
  add_test(NAME ${name} COMMAND ${name})
  set(runtime ${CMAKE_CURRENT_BINARY_DIR}/${name}.runtime)
  file(MAKE_DIRECTORY ${runtime})
  file(CHMOD ${runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${runtime} ${T_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
