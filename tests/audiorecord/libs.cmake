set(ZEL_TEST_LIBS zel_audiorecord)
