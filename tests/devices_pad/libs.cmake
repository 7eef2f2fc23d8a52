set(ZEL_TEST_LIBS zel_devices zel_panels zel_sim)
set(ZEL_TEST_DEPENDS zelmora-fakeaudio)
