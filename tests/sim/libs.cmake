set(ZEL_TEST_LIBS zel_sim zel_core)
# DevSimTest runs the simulator program.
set(ZEL_TEST_DEPENDS zelmora-devsim)
