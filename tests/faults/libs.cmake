set(ZEL_TEST_LIBS zel_shell zel_sim)
set(ZEL_TEST_DEPENDS zelmora-fakeaudio)
# Its files share file-local names.
set(ZEL_TEST_NO_UNITY ON)
