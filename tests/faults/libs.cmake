set(ZEL_TEST_LIBS zel_shell zel_sim)
# Its files share file-local names.
set(ZEL_TEST_NO_UNITY ON)
