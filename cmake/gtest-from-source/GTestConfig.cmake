# GoogleTest for the cross build, compiled from the sources Debian's googletest
# package installs, with the target names an installed GoogleTest provides.
set(TIVOREL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${TIVOREL_GTEST_SOURCE}/CMakeLists.txt)
  set(GTest_FOUND FALSE)
  set(GTest_NOT_FOUND_MESSAGE "no GoogleTest sources in ${TIVOREL_GTEST_SOURCE} (apt-get install googletest)")
  return()
endif()

# In a function, so that these settings stay with GoogleTest's own folder.
function(tivorel_add_googletest)
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  set(gtest_force_shared_crt ON)
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW) # the options above win over option()
  # SYSTEM: our warnings-as-errors do not apply to GoogleTest's headers.
  add_subdirectory(${TIVOREL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
endfunction()

if(NOT TARGET gtest)
  tivorel_add_googletest()
endif()
foreach(name gtest gtest_main)
  if(NOT TARGET GTest::${name})
    add_library(GTest::${name} ALIAS ${name})
  endif()
endforeach()
set(GTest_FOUND TRUE)
