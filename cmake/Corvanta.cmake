# Build helpers shared by every subsystem.

# corvanta_library(<name> <sources...> [LIBS <libs...>]): static, position-independent
# library of one subsystem; its folder is on the include path of whoever links it.
function(corvanta_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# corvanta_test(<name> <sources...> [GUI] [LIBS <libs...>]): one GoogleTest program per
# subsystem, registered with CTest, run from its own folder's tests/ directory. GUI: a
# test of windowed code, whose main creates the application object (foundation/gui).
function(corvanta_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_GUI)
    set(test_main corvanta_gui_testing)
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest ${test_main} GTest::gmock Threads::Threads)
  # Test helpers every subsystem shares (temporary folders, a registry store of its own).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/platform/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORVANTA_TEST_DIR})
  target_compile_definitions(${name} PRIVATE
    CORVANTA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    CORVANTA_SHARED_DATA="${CMAKE_SOURCE_DIR}/testdata"
    CORVANTA_BIN_DIR="${CORVANTA_BIN_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# corvanta_bench(<name> <sources...> [LIBS <libs...>]): Google Benchmark program, not run by CTest.
function(corvanta_bench name)
  if(NOT CORVANTA_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# corvanta_plugin(<name> <suffix> <sources...> [LIBS <libs...>]): a shared library
# deliverable ("MrlnDev.so", "OrxTcp.cmm") that exports only its C functions and
# binds its own copy of the core to itself.
function(corvanta_plugin name suffix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${suffix}"
    LIBRARY_OUTPUT_DIRECTORY ${CORVANTA_BIN_DIR})
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL -Wl,--no-undefined)
endfunction()

# corvanta_program(<name> <sources...> [LIBS <libs...>]): an executable deliverable.
function(corvanta_program name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORVANTA_BIN_DIR})
endfunction()

# corvanta_fuzz_targets(<lib>): one libFuzzer program per fuzz/*.cpp of this folder,
# linked with <lib>; only with -DCORVANTA_FUZZ=ON (clang).
function(corvanta_fuzz_targets lib)
  if(NOT CORVANTA_FUZZ)
    return()
  endif()
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(f ${fuzz_sources})
    get_filename_component(n ${f} NAME_WE)
    add_executable(${n} ${f})
    target_compile_options(${n} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${n} PRIVATE -fsanitize=fuzzer,address)
    target_link_libraries(${n} PRIVATE ${lib})
  endforeach()
endfunction()
