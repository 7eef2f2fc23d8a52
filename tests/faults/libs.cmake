set(ZEL_TEST_LIBS zel_shell zel_sim)
