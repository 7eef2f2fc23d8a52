set(ZEL_TEST_LIBS zel_test_e2e zel_packaging zel_platform_audio)
set(ZEL_TEST_DEPENDS zelmora zelmora-devsim zelmora-audiorecord zelmora-udev-rule osConfLib zel_install_files)
# The Debian package the tests look into, made once per run into a fresh
# folder; in the plain tree only, whose programs are the shipped ones.
if(ZEL_SANITIZE STREQUAL "")
  set(zel_package_dir ${CMAKE_BINARY_DIR}/package-test)
  add_test(NAME package_build
    COMMAND sh -c "rm -rf \"$0\" && exec \"$1\" --config \"$2\" -B \"$0\""
            ${zel_package_dir} ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
  set_tests_properties(package_build PROPERTIES FIXTURES_SETUP zel_package LABELS test_packaging)
  set(ZEL_TEST_PROPERTIES FIXTURES_REQUIRED zel_package ENVIRONMENT_MODIFICATION ZEL_PACKAGE_DIR=set:${zel_package_dir})
endif()
# Its files share file-local names.
set(ZEL_TEST_NO_UNITY ON)
