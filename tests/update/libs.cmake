set(ZEL_TEST_LIBS zel_update zel_updatesvc)
