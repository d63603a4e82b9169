#pragma once
// A test suite that shares one demo server between its tests: the database is made once,
// when the suite starts, and goes when it ends.

#include "support/server/DemoServer.h"

#include <gtest/gtest.h>

namespace test_support {

class DemoServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new DemoServer(); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    static inline DemoServer* server_ = nullptr;
};

} // namespace test_support
