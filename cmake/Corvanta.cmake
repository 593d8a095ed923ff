# Build helpers shared by every subsystem.

# Precompiled headers. The library headers nearly every unit of a kind includes (Qt's,
# GoogleTest's, the standard ones) are compiled once for the kind and taken by each of
# its targets (REUSE_FROM). A precompiled header only serves units compiled with the
# flags it was made with (optimisation, -fPIC or -fPIE), hence one small host target per
# kind with the flags of its kind: "qt" the windowed libraries, "qttest" the windowed
# test programs, "test" the others.
set(CORVANTA_PCH_STD <algorithm> <cstdint> <functional> <map> <memory> <string> <vector>)
set(CORVANTA_PCH_QT <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout>
  <QHeaderView> <QImage> <QLabel> <QLineEdit> <QMenu> <QMdiArea> <QMdiSubWindow> <QPainter>
  <QPlainTextEdit> <QPointer> <QPushButton> <QScrollBar> <QStyle> <QTimer> <QToolBar>
  <QToolButton> <QTreeWidget> <QVBoxLayout> <QWidget>)
set(CORVANTA_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)
# A precompiled header of these is 110-210 MB: mapping it costs each unit about as much
# system time as it saves in parsing. With units compiled in batches (CORVANTA_UNITY) the
# headers are parsed once per batch anyway, and the windowed library and tests compiled
# with the headers took 201 CPU seconds against 142 without them: off by default.
option(CORVANTA_PCH "Precompile the library headers shared by the units of a kind" OFF)
function(corvanta_pch target kind)
  # C units check that a header stands alone in C: nothing goes before it.
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.c$")
  if(sources)
    set_source_files_properties(${sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
      SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  # Shared this way, a header holds only for gcc, which checks only the macros it uses;
  # clang (the fuzzing build) compares every macro of the command line.
  if(NOT CORVANTA_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(host corvanta_pch_${kind})
  if(NOT TARGET ${host})
    set(source ${CMAKE_BINARY_DIR}/${host}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The host of the \"${kind}\" precompiled header.\n")
    add_library(${host} OBJECT ${source})
    set(headers ${CORVANTA_PCH_STD})
    if(kind STREQUAL "qt")
      target_link_libraries(${host} PRIVATE Qt6::Widgets)
      list(APPEND headers ${CORVANTA_PCH_QT})
    else()
      # As the test programs are compiled (corvanta_test): executables, without optimisation.
      set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${host} PRIVATE -fPIE -O0 -g1)
      target_link_libraries(${host} PRIVATE GTest::gtest GTest::gmock)
      list(APPEND headers ${CORVANTA_PCH_TEST})
      # Not QTest: its headers test macros that Qt defines for each test program apart.
      if(kind STREQUAL "qttest")
        target_link_libraries(${host} PRIVATE Qt6::Widgets)
        list(APPEND headers ${CORVANTA_PCH_QT})
      endif()
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# corvanta_library(<name> <sources...> [LIBS <libs...>]): static, position-independent
# library of one subsystem; its folder is on the include path of whoever links it.
function(corvanta_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  corvanta_harden(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
  if("${ARG_LIBS}" MATCHES "Qt6::")
    corvanta_pch(${name} qt)
  endif()
endfunction()

# corvanta_test(<name> <sources...> [GUI] [LOCALE] [LIBS <libs...>]): one GoogleTest
# program per subsystem, registered with CTest, run from its own folder's tests/
# directory. GUI: a test of windowed code, whose main creates the application object
# (foundation/gui). LOCALE (implied by GUI, whose application object takes the C
# library's locale from the environment): registered once more as <name>_pl, in a Polish
# user's environment.
function(corvanta_test name)
  cmake_parse_arguments(ARG "GUI;LOCALE" "TIMEOUT" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_GUI)
    set(test_main corvanta_gui_testing)
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest ${test_main} GTest::gmock Threads::Threads)
  # Test sources are mostly GoogleTest macros: optimising them costs more than half of
  # their compile time and gains nothing, since the code under test lives in the
  # libraries, which keep the build type's optimisation. Comes after that flag, so wins.
  # Their debug information is the lines alone (a fifth of their compile time less): a
  # failing test's backtrace still names file and line.
  target_compile_options(${name} PRIVATE -O0 -g1)
  if(ARG_GUI)
    corvanta_pch(${name} qttest)
  else()
    corvanta_pch(${name} test)
  endif()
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
  # Under the thread sanitizer the windowed programs are built but not run: Qt's own
  # libraries are not instrumented, so their thread pool, wait conditions and image
  # writer show as races that no report can tell from the program's, and the program's
  # own threads all live in the core libraries, whose test programs do run.
  # CTest lists them as disabled.
  if(ARG_GUI AND CORVANTA_TSAN)
    set_tests_properties(${name} PROPERTIES DISABLED TRUE)
  endif()
  if(ARG_GUI OR ARG_LOCALE)
    corvanta_test_in_polish(${name} ${ARG_TIMEOUT})
  endif()
endfunction()

# The test program once more as a Polish engineer's shell starts it, whatever the
# environment of the whole run: numbers shown with a decimal comma, the system's texts
# in Polish, and every file written as in C. LC_ALL too, since it overrides LANG. A
# runtime folder of its own (made 0700 here) keeps its port table and instance lock
# apart from the run of the same program in the caller's environment, so that the two
# may run side by side.
function(corvanta_test_in_polish name timeout)
  set(runtime ${CMAKE_BINARY_DIR}/test-runtime/${name}_pl)
  file(MAKE_DIRECTORY ${runtime})
  file(CHMOD ${runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  add_test(NAME ${name}_pl COMMAND ${name})
  set_tests_properties(${name}_pl PROPERTIES TIMEOUT ${timeout} ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;LANG=pl_PL.UTF-8;LC_ALL=pl_PL.UTF-8;LANGUAGE=pl;XDG_RUNTIME_DIR=${runtime}")
  if(CORVANTA_TSAN)
    set_tests_properties(${name}_pl PROPERTIES DISABLED TRUE)
  endif()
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
  # The one way every benchmark measures time and heap.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/platform/bench)
endfunction()

# Every deliverable carries its version information as a block the about box and the
# update read from the file's bytes: a marker, then "key=value" entries, each ended by a
# zero byte, and an empty entry. The block has a section of its own, so a reader finds it
# from the file's section headers without reading the whole file. One version for the
# whole suite.
set(CORVANTA_VERSION "3.0.0.0" CACHE STRING "Version written into every deliverable")
function(corvanta_version_block target file_name description)
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" product_version "${CORVANTA_VERSION}")
  set(entries
    "CompanyName=Vorntek" "FileDescription=${description}" "FileVersion=${CORVANTA_VERSION}"
    "InternalName=${target}" "LegalCopyright=Vorntek" "OriginalFileName=${file_name}"
    "ProductName=Corvanta" "ProductVersion=${product_version}")
  set(text "\\0CORVANTA-VERSION-INFO\\0")
  foreach(e ${entries})
    string(APPEND text "${e}\\0")
  endforeach()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT
"// Generated by the build: the version block of ${file_name}.
extern \"C\" __attribute__((used, section(\".corvanta_version\"), visibility(\"hidden\")))
const char CorvantaVersionBlock[] =
    \"${text}\";
" @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()

# What every library loaded with dlopen (deliverable or test-only) links with, besides
# -Bsymbolic: no symbol left for the loader to find. clang puts the sanitizers' runtime
# into programs alone, so under its sanitizers (the fuzzing build above all) a library
# takes those symbols from the program that loads it, and the check is left out.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (CORVANTA_FUZZ OR CORVANTA_SANITIZE OR CORVANTA_TSAN))
  set(CORVANTA_NO_UNDEFINED "")
else()
  set(CORVANTA_NO_UNDEFINED -Wl,--no-undefined)
endif()
# gcc's unique symbols would keep a library loaded after dlclose; clang makes none and
# has no such option.
set(CORVANTA_NO_GNU_UNIQUE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)

# corvanta_plugin(<name> <suffix> <sources...> [DESCRIPTION <text>] [LIBS <libs...>]): a shared library
# deliverable ("MrlnDev.so", "OrxTcp.cmm") that exports only its C functions and
# binds its own copy of the core to itself.
function(corvanta_plugin name suffix)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_UNPARSED_ARGUMENTS})
  corvanta_harden(${name})
  if(NOT ARG_DESCRIPTION)
    set(ARG_DESCRIPTION "Corvanta module ${name}${suffix}")
  endif()
  corvanta_version_block(${name} "${name}${suffix}" "${ARG_DESCRIPTION}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${suffix}"
    LIBRARY_OUTPUT_DIRECTORY ${CORVANTA_BIN_DIR})
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL ${CORVANTA_NO_UNDEFINED})
endfunction()

# corvanta_modules_beside(<program> <modules...>): the communication modules' files
# ("<module>.cmm") copied into the program's folder, where a driver looks for them, and
# copied again whenever a module is built anew, also when the program itself is not
# linked again. One copy per folder and module, which every program of the folder
# depends on.
function(corvanta_modules_beside program)
  get_target_property(folder ${program} RUNTIME_OUTPUT_DIRECTORY)
  get_filename_component(folder_name ${folder} NAME)
  foreach(module ${ARGN})
    set(copy corvanta_${module}_in_${folder_name})
    if(NOT TARGET ${copy})
      set(file ${folder}/${module}.cmm)
      add_custom_command(OUTPUT ${file}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${module}> ${file}
        DEPENDS ${module} VERBATIM)
      add_custom_target(${copy} DEPENDS ${file})
    endif()
    add_dependencies(${program} ${copy})
  endforeach()
endfunction()

# corvanta_program(<name> <sources...> [DESCRIPTION <text>] [LIBS <libs...>]): an executable deliverable.
function(corvanta_program name)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  corvanta_harden(${name})
  if(NOT ARG_DESCRIPTION)
    set(ARG_DESCRIPTION "Corvanta ${name}")
  endif()
  corvanta_version_block(${name} "${name}" "${ARG_DESCRIPTION}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  # What "--version" prints.
  target_compile_definitions(${name} PRIVATE CORVANTA_VERSION="${CORVANTA_VERSION}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORVANTA_BIN_DIR})
endfunction()

# corvanta_program_tool(<name> <sources...> [LIBS <libs...>]): a program the build runs
# itself; not a deliverable, so it stays out of the installation folder.
function(corvanta_program_tool name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endfunction()

# corvanta_fuzz_targets(<lib>...): one libFuzzer program per fuzz/*.cpp of this folder
# and of its rooms (<room>/fuzz/*.cpp), linked with the libraries given; only with
# -DCORVANTA_FUZZ=ON (clang). Each program's seed corpus is the folder
# fuzz/seeds/<program>/ beside it (README, "Fuzzing"); the programs share platform/fuzz/
# (their scratch folder) and foundation/gui/fuzz/ (a windowed one's application object).
# The target fuzz_targets builds them all.
function(corvanta_fuzz_targets)
  if(NOT CORVANTA_FUZZ)
    return()
  endif()
  if(NOT TARGET fuzz_targets)
    add_custom_target(fuzz_targets)
  endif()
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/*/fuzz/*.cpp)
  foreach(f ${fuzz_sources})
    get_filename_component(n ${f} NAME_WE)
    add_executable(${n} ${f})
    add_dependencies(fuzz_targets ${n})
    target_compile_options(${n} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${n} PRIVATE -fsanitize=fuzzer,address)
    target_link_libraries(${n} PRIVATE ${ARGN})
    # What the targets share: their working folder, removed when they end; the windowed
    # ones' application object.
    target_include_directories(${n} PRIVATE ${CMAKE_SOURCE_DIR}/platform/fuzz ${CMAKE_SOURCE_DIR}/foundation/gui/fuzz)
  endforeach()
endfunction()
