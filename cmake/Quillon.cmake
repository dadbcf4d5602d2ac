# Build conventions shared by every folder: one static library per folder, its tests in tests/.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)

if(QUILLON_FUZZ)
  # Instrument every library for coverage; the harness programs add the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(QUILLON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# A folder's private headers live in its internal/ folder. Only the folder's library and its tests
# have that folder on their include path, and they include those headers by their bare name
# ("file.h"); other folders see only the public headers beside the sources.
function(quillon_private_headers target)
  # Listed, so that headers moved in or out configure the build again.
  file(GLOB private_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/internal/*.h)
  if(private_headers)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/internal)
  endif()
endfunction()

# quillon_library(NAME [DEPS lib...])
# Builds every .cpp of the calling folder (not its tests/) into the static library NAME.
# Public headers are included as "folder/file.h" from the source root.
function(quillon_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  quillon_private_headers(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# quillon_tests(NAME [DEPS lib...])
# Builds every .cpp of the calling folder's tests/ into one GoogleTest program registered with CTest,
# linked with the shared test helpers (testsupport/).
function(quillon_tests name)
  if(NOT QUILLON_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    # A folder that declares tests and has none has lost them: stop rather than pass without them.
    message(FATAL_ERROR "${name}: no tests in ${CMAKE_CURRENT_SOURCE_DIR}/tests")
  endif()
  add_executable(${name} ${sources})
  quillon_private_headers(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} quillon_testsupport GTest::gtest GTest::gmock
                        GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUILLON_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
