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
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "ORVIX_BUILD_DIR=${CMAKE_BINARY_DIR}"
    ENVIRONMENT_MODIFICATION "ORVIX_SOURCE_DIR=set:${CMAKE_SOURCE_DIR}")
endfunction()
