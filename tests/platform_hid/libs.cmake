set(ZEL_TEST_LIBS zel_platform_hid PkgConfig::JSONCPP)
