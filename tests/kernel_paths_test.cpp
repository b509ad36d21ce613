// Every instruction-set path of every kernel against the plain rows.
#include <gtest/gtest.h>
