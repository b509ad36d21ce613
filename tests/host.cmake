# Tests of the host stand-in and of the shipped DLL through it.
