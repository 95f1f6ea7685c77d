# Settings shared by every target of the project: language level, warnings, Qt strictness.
add_library(kelvor_common INTERFACE)
target_compile_features(kelvor_common INTERFACE cxx_std_20)
target_compile_options(kelvor_common INTERFACE -Wall -Wextra)
# Warnings in our own code fail the build when asked (scripts/check.sh asks). Qt, GoogleTest
# and the C libraries come in as imported targets, so their headers are system headers and
# never trip it.
if(KELVOR_WERROR)
  target_compile_options(kelvor_common INTERFACE -Werror)
endif()
target_compile_definitions(kelvor_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_KEYWORDS)

if(KELVOR_BUILD_FUZZ)
  # The engine gets libFuzzer's coverage hooks; only the fuzz programs link libFuzzer itself.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KELVOR_BUILD_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++-14)")
  endif()
  target_compile_options(kelvor_common INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined -g)
  target_link_options(kelvor_common INTERFACE -fsanitize=address,undefined)
elseif(KELVOR_SANITIZE)
  set(_kelvor_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(kelvor_common INTERFACE ${_kelvor_san})
  target_link_options(kelvor_common INTERFACE ${_kelvor_san})
  # Line tables and function names only: the sanitizers' stack traces keep every file:line
  # at two thirds of the disk of full debug information. A debugger sees no local variables
  # here; a Debug build without KELVOR_SANITIZE has them.
  target_compile_options(kelvor_common INTERFACE -g1)
endif()

# Every test's time-out, a guard against a hang only (it overrides ctest --timeout): more than
# ten times the slowest test seen with the machine kept busy by twice as many busy loops as it
# has cores (the inputs at the fuzz caps written and read under the sanitizers took minutes
# there). The listing of a test program's cases at build time has its own guard.
set(KELVOR_TEST_TIMEOUT 3600)
set(KELVOR_TEST_DISCOVERY_TIMEOUT 600)

# kelvor_add_test(NAME name SOURCES ... [LIBS ...] [WIDGETS])
# One GoogleTest program, its cases registered one by one with CTest. WIDGETS: widget tests,
# on the shared main of kelvor_ui_test_support (a QApplication) and its helpers, with moc.
function(kelvor_add_test)
  cmake_parse_arguments(T "WIDGETS" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_WIDGETS)
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
    set(main kelvor_ui_test_support)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE kelvor_common kelvor_test_support ${T_LIBS}
                        GTest::gtest GTest::gmock ${main})
  target_compile_definitions(${T_NAME} PRIVATE
    KELVOR_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    KELVOR_RUN_DIR="${KELVOR_RUN_DIR}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT ${KELVOR_TEST_DISCOVERY_TIMEOUT}
    PROPERTIES TIMEOUT ${KELVOR_TEST_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
