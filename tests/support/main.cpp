// Test main shared by every test program: a widgets application on the offscreen
// platform (GUI tests need one, logic tests do not mind it) and a suite root of its own
// for the whole run, so that no test sees the developer's real files; the forms' faces.
#include "support/DeclaredSkip.h"
#include "support/TemporarySuiteRoot.h"

#include "platform/app/DesignedFonts.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

namespace {

// Counts the skips that give no declared reason; they make the program fail.
class UndeclaredSkips : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        const ::testing::TestResult& result = *test.result();
        if (!result.Skipped())
            return;
        for (int index = 0; index < result.total_part_count(); ++index) {
            const ::testing::TestPartResult& part = result.GetTestPartResult(index);
            if (part.skipped() && std::string_view(part.message()).find(test_support::kDeclaredSkip) != std::string_view::npos)
                return;
        }
        ++count_;
        std::fprintf(stderr, "%s.%s was skipped without a declared reason, which fails the run\n", test.test_suite_name(),
                     test.name());
    }
    int count() const { return count_; }

private:
    int count_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    auto* undeclaredSkips = new UndeclaredSkips; // owned by GoogleTest's listener list
    ::testing::UnitTest::GetInstance()->listeners().Append(undeclaredSkips);
    QApplication application(argc, argv);
    // The forms are measured with the faces they were drawn with, as the module shows them.
    platform::installDesignedFonts();
    test_support::TemporarySuiteRoot suiteRoot;
    const int failed = RUN_ALL_TESTS();
    return failed != 0 || undeclaredSkips->count() != 0 ? 1 : 0;
}
