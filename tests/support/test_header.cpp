// The one source of the target whose precompiled GoogleTest header every test program reuses.
#include <gtest/gtest.h>
