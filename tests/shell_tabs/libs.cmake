# The tab entry's own tests, apart from the main window's so that the address
# sanitizer pass can run them without the whole window's (slow there) tests.
set(ZEL_TEST_LIBS zel_shell)
