#pragma once
// A test that cannot run on some machine says why with KPSLISTA_SKIP_BECAUSE, and the
// reason shows in the test run's output. Any other skip (a bare GTEST_SKIP, or a suite
// whose set-up failed, which GoogleTest reports by skipping its tests) fails the run, so
// that a broken fixture cannot pass for a test that merely did not apply.

#include <gtest/gtest.h>

namespace test_support {
inline constexpr char kDeclaredSkip[] = "Declared skip: ";
}

#define KPSLISTA_SKIP_BECAUSE(reason) GTEST_SKIP() << test_support::kDeclaredSkip << (reason)
