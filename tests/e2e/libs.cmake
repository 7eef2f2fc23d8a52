set(ZEL_TEST_LIBS zel_test_e2e)
set(ZEL_TEST_DEPENDS zelmora zelmora-devsim zelmora-fakeaudio zelmora-audiorecord)
