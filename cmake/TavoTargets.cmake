# Each top-level folder of src/ is one library; its sources are found by globbing so that
# adding a file never means editing a CMake list.
set(TAVO_PCH_HEADERS
  <algorithm> <functional> <map> <memory> <optional> <stdexcept> <string> <variant> <vector>
  <QByteArray> <QDateTime> <QHash> <QList> <QObject> <QString> <QStringList> <QUuid> <QVariant>)

# EXCLUDE names subfolders that are libraries of their own (tavo_loaded_library).
function(tavo_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
  foreach(excluded ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${excluded}/")
  endforeach()
  if(NOT sources)
    # A folder whose subsystem has no code yet still gives a library, so the link graph stays fixed.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    # Written only when missing or different, so that configuring again rebuilds nothing.
    file(CONFIGURE OUTPUT ${sources} CONTENT "// This library has no sources yet.\n")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  target_precompile_headers(${name} PRIVATE ${TAVO_PCH_HEADERS})
endfunction()

# A library of our own that the program opens on first use (platform/LazyLibrary), around a dependency
# whose loading would cost every start. Every program finds it in lib/tavo beside its own folder: in
# the build folder, and under /usr once installed.
function(tavo_loaded_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
  add_library(${name} SHARED ${sources})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/tavo)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  install(TARGETS ${name} LIBRARY DESTINATION lib/tavo)
endfunction()

# Test files are small and include the same headers: compiled a batch at a time, each header is
# parsed and each inline function generated once per batch instead of once per file. The batches
# include their files by paths relative to tests/, so that they read the same in every checkout and
# a compiler cache filled in one serves the others. Helpers in anonymous namespaces of files of one
# program need names of their own.
set(TAVO_TEST_BATCH_SIZE 8 CACHE STRING "How many test files are compiled as one unit")

function(tavo_test_batches out name)
  set(batches)
  set(content)
  set(count 0)
  set(index 0)
  foreach(source ${ARGN})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/tests ${source})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    list(LENGTH ARGN total)
    math(EXPR seen "${index} * ${TAVO_TEST_BATCH_SIZE} + ${count}")
    if(count EQUAL TAVO_TEST_BATCH_SIZE OR seen EQUAL total)
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches/batch_${index}.cpp)
      # Written only when different, so that configuring again rebuilds nothing.
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
      list(APPEND batches ${batch})
      set(content)
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# One test program per folder of tests/, run through CTest.
function(tavo_test_program name folder)
  cmake_parse_arguments(ARG "GUI" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.h)
  list(SORT sources)
  tavo_test_batches(batches ${name} ${sources})
  # The files themselves stay in the target, for editors, but only their batches compile.
  set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
  add_executable(${name} ${batches} ${sources} ${headers} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_link_libraries(${name} PRIVATE tavo_test_support ${ARG_DEPENDS} GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # A fixture in a file's anonymous namespace is still that file's alone when the file is compiled in
  # a batch; GCC only sees a type of an included file that a test class with linkage derives from.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # The tests' own code is optimised less than the libraries they test: -O1 compiles it in three
  # quarters of -O2's time. The last -O given is the one that counts.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
  if(ARG_GUI)
    # Interface tests get a private home and the compiled resources before any test runs.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/GuiTestEnvironment.cpp)
    target_compile_definitions(${name} PRIVATE TAVO_TEST_GUI=1)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
  endif()
  target_precompile_headers(${name} PRIVATE ${TAVO_PCH_HEADERS} <gtest/gtest.h>)
  # ccache's base folder makes __FILE__ relative to the build root, so tests run from there.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVO_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
               TIMEOUT 300)
endfunction()
