# The installed library: one archive of every module under the interface
# (libostrel.a), its header, and the CMake package that finds them.
include(GNUInstallDirs)
set(OSTREL_LIBRARY_MODULES ostrel_core ostrel_ellipsoid ostrel_pattern ostrel_population
    ostrel_local ostrel_optimizer ostrel_reduction ostrel_presolve ostrel_solve ostrel_api)

set(mri "create ${PROJECT_BINARY_DIR}/libostrel.a\n")
foreach(module ${OSTREL_LIBRARY_MODULES})
  string(APPEND mri "addlib $<TARGET_FILE:${module}>\n")
endforeach()
string(APPEND mri "save\nend\n")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/libostrel.mri CONTENT "${mri}")
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/libostrel.a
  COMMAND ${CMAKE_COMMAND} -E rm -f ${PROJECT_BINARY_DIR}/libostrel.a
  COMMAND ${CMAKE_AR} -M < ${PROJECT_BINARY_DIR}/libostrel.mri
  DEPENDS ${OSTREL_LIBRARY_MODULES} ${PROJECT_BINARY_DIR}/libostrel.mri
  COMMENT "Merging the library's modules into libostrel.a")
add_custom_target(ostrel_archive ALL DEPENDS ${PROJECT_BINARY_DIR}/libostrel.a)

set(OSTREL_LINK_ARCHIVES "${OPENBLAS_SERIAL_ARCHIVE};${FORTRAN_RUNTIME_ARCHIVES}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/OstrelConfig.cmake.in
               ${PROJECT_BINARY_DIR}/OstrelConfig.cmake @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/OstrelConfigVersion.cmake.in
               ${PROJECT_BINARY_DIR}/OstrelConfigVersion.cmake @ONLY)

install(FILES ${PROJECT_BINARY_DIR}/libostrel.a DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/api/include/ostrel/ostrel.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ostrel)
install(FILES ${PROJECT_BINARY_DIR}/OstrelConfig.cmake ${PROJECT_BINARY_DIR}/OstrelConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrel)
