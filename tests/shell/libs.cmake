set(ZEL_TEST_LIBS zel_shell zel_sim)
# The music light's link is tested with the real companion program.
set(ZEL_TEST_DEPENDS zelmora-audiorecord)
