set(ZEL_TEST_LIBS zel_panels zel_dui)
