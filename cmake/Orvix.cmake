# orvix_add_xtra(NAME STATIC_LIB): the Xtra's shared library NAME.x32 in the
# build's Xtras folder, made of its static library with the kit linked in.
function(orvix_add_xtra name lib)
  add_library(${name} MODULE ${CMAKE_SOURCE_DIR}/platform/dxlib/EntryPoints.cpp)
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>" orvix_dxlib)
  set(map ${CMAKE_SOURCE_DIR}/platform/dxlib/Xtra.map)
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic -Wl,--version-script=${map})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  # With the sanitizers their runtime comes with the program that loads the
  # module, so the module itself cannot be complete.
  if(NOT ORVIX_SANITIZE AND NOT ORVIX_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".x32"
    LIBRARY_OUTPUT_DIRECTORY ${ORVIX_XTRAS_DIR})
endfunction()

# orvix_add_gtest(NAME SOURCES... LIBS ...): a GoogleTest program run by CTest.
function(orvix_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # A test may look at any part of the tree (its helpers live in tests/).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # NO_PRETTY_VALUES: a parameter without a printer would otherwise land in
  # the test's name as a dump of its bytes, hundreds of characters to which
  # ctest then pads every line of its log; the name generators give the
  # parameters their short names.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "ORVIX_BUILD_DIR=${CMAKE_BINARY_DIR}"
    ENVIRONMENT_MODIFICATION "ORVIX_SOURCE_DIR=set:${CMAKE_SOURCE_DIR}")
endfunction()

# orvix_add_fuzzer(NAME SOURCE LIBS ... SECONDS n SEEDS command...): a
# libFuzzer target (clang only) and, with the tests, two CTest entries: the
# seed command (run through sh; the seed folder is $SEEDS) and a short run.
function(orvix_add_fuzzer name source)
  cmake_parse_arguments(F "" "SECONDS" "LIBS;SEEDS" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(STATUS "${name}: libFuzzer needs clang, skipped")
    return()
  endif()
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(NOT ORVIX_TESTS)
    return()
  endif()
  set(seeds ${CMAKE_CURRENT_BINARY_DIR}/seeds)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}_seeds
    COMMAND ${CMAKE_COMMAND} -E env --unset=PYTHONPATH SEEDS=${seeds}
            sh -c "mkdir -p \"$SEEDS\" && ${F_SEEDS}")
  set_tests_properties(${name}_seeds PROPERTIES FIXTURES_SETUP ${name}_corpus)
  add_test(NAME ${name}_run
    COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -timeout=10
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ ${work} ${seeds})
  set_tests_properties(${name}_run PROPERTIES FIXTURES_REQUIRED ${name}_corpus
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TIMEOUT 120)
endfunction()

# orvix_layer(TARGET DIR): makes the source folder DIR (e.g. platform/vcl)
# visible as "DIR/..." to TARGET and to every target that links it, and
# nothing else: the include path points at a folder of the build that holds
# only a link to DIR. With each library declaring its own folder this way, a
# target's include path holds its own folder and those of the libraries it
# builds on, so an include from a layer it may not use (an Xtra reaching into
# host/ or the host's devices) fails to compile.
function(orvix_layer target dir)
  set(view ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${view}/${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${view}/${dir})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${view}/${dir} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${view})
  else()
    target_include_directories(${target} PUBLIC ${view})
  endif()
endfunction()
