// The login throttle and the turns to check a credential, as plain classes: the clock is
// the test's, so every pause is exact.

#include "grpc/CredentialChecks.h"
#include "grpc/LoginThrottle.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

using appserver::CredentialChecks;
using appserver::LoginThrottle;
using namespace std::chrono_literals;

namespace {

const QString kUser = QStringLiteral("DEMO");
const QString kGuesser = QStringLiteral("ipv4:10.0.0.66");
const QString kOwnComputer = QStringLiteral("ipv4:10.0.0.7");

// Whether an attempt goes on now; one that does stays under way.
bool goesOn(LoginThrottle& throttle, const QString& user, const QString& host, LoginThrottle::Clock::time_point now)
{
    return throttle.attempt(user, host, now) == LoginThrottle::Clock::duration::zero();
}

// A wrong credential, when it gets to be checked at all.
void guess(LoginThrottle& throttle, const QString& user, const QString& host, LoginThrottle::Clock::time_point now)
{
    if (goesOn(throttle, user, host, now))
        throttle.failed(user, host, now);
}

} // namespace

TEST(LoginThrottle, OnceAComputerFailedItsAttemptsUnderWayCountWithItsFailures)
{
    LoginThrottle throttle;
    const auto now = LoginThrottle::Clock::now();
    // A batch's good logins side by side, and the one after them: none waits.
    for (int login = 0; login < 4; ++login)
        ASSERT_TRUE(goesOn(throttle, kUser, kOwnComputer, now)) << login;
    for (int login = 0; login < 4; ++login)
        throttle.succeeded(kUser, kOwnComputer);
    EXPECT_TRUE(goesOn(throttle, kUser, kOwnComputer, now));
    throttle.succeeded(kUser, kOwnComputer);

    // A guesser failed once; of thirty-two guesses sent at once, one goes, and none of the
    // others until its pause is over, which doubles with each one checked.
    guess(throttle, kUser, kGuesser, now);
    const struct {
        const char* name;
        std::chrono::seconds after;
        std::chrono::seconds pause;
    } steps[] = {{"at once", 0s, 1s}, {"after the first pause", 1s, 2s}, {"after the second", 3s, 4s}, {"at the longest", 7s, 4s}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_TRUE(goesOn(throttle, kUser, kGuesser, now + step.after));
        for (int other = 1; other < 32; ++other)
            ASSERT_EQ(throttle.attempt(kUser, kGuesser, now + step.after), LoginThrottle::Clock::duration(step.pause)) << other;
        EXPECT_EQ(throttle.failed(kUser, kGuesser, now + step.after), 2 + static_cast<int>(&step - steps));
    }
}

TEST(LoginThrottle, TheUserFromAComputerThatDidNotFailForHimIsNotHeldUp)
{
    LoginThrottle throttle;
    const auto now = LoginThrottle::Clock::now();
    for (int attempt = 0; attempt < 3; ++attempt)
        guess(throttle, kUser, kGuesser, now);
    EXPECT_FALSE(goesOn(throttle, kUser, kGuesser, now));
    EXPECT_FALSE(goesOn(throttle, QStringLiteral("OTRO"), kGuesser, now)) << "the guessing computer waits for any user";
    EXPECT_TRUE(goesOn(throttle, kUser, kOwnComputer, now)) << "the user himself gets in from his own";
    throttle.succeeded(kUser, kOwnComputer);
    // A computer that failed for the user, though, waits for the user's count too.
    const QString third = QStringLiteral("ipv4:10.0.0.99");
    for (int attempt = 0; attempt < 3; ++attempt)
        guess(throttle, kUser, kGuesser, now + 10s);
    guess(throttle, kUser, third, now + 10s);
    EXPECT_FALSE(goesOn(throttle, kUser, third, now + 10s));
    EXPECT_TRUE(goesOn(throttle, QStringLiteral("OTRO"), third, now + 10s)) << "for another user it has failed once only";
}

TEST(LoginThrottle, AGoodLoginForgetsTheUsersFailuresAndAQuietWhileForgetsAll)
{
    LoginThrottle throttle;
    const auto now = LoginThrottle::Clock::now();
    guess(throttle, kUser, kOwnComputer, now);
    guess(throttle, kUser, kOwnComputer, now);
    EXPECT_FALSE(goesOn(throttle, kUser, kOwnComputer, now));
    ASSERT_TRUE(goesOn(throttle, kUser, kOwnComputer, now + 1s));
    throttle.succeeded(kUser, kOwnComputer);
    guess(throttle, kUser, kGuesser, now + 1s);
    EXPECT_TRUE(goesOn(throttle, kUser, kGuesser, now + 1s)) << "one failure of his own since";
    throttle.failed(kUser, kGuesser, now + 1s);

    for (int attempt = 0; attempt < 6; ++attempt)
        guess(throttle, kUser, kGuesser, now + 1s * attempt);
    // A minute without failures forgets them: two free attempts again, then the first pause.
    const auto later = now + 5s + 61s;
    guess(throttle, kUser, kGuesser, later);
    guess(throttle, kUser, kGuesser, later);
    EXPECT_EQ(throttle.attempt(kUser, kGuesser, later), LoginThrottle::Clock::duration(1s));
}

TEST(CredentialChecks, AFewCheckAtOnceAsManyWaitAndTheRestAreTurnedAway)
{
    CredentialChecks checks(2, 100);
    const auto soon = std::chrono::steady_clock::now() + 30s;
    std::vector<std::unique_ptr<CredentialChecks::Turn>> checking;
    for (int login = 0; login < 2; ++login)
        checking.push_back(checks.take(QStringLiteral("ipv4:10.0.0.%1").arg(login), soon));
    ASSERT_NE(checking[0], nullptr);
    ASSERT_NE(checking[1], nullptr);
    // Two wait for a turn; the next is turned away at once, not left waiting.
    std::vector<std::future<bool>> waiting;
    for (int login = 2; login < 4; ++login)
        waiting.push_back(std::async(std::launch::async, [&, login] {
            return checks.take(QStringLiteral("ipv4:10.0.0.%1").arg(login), soon) != nullptr;
        }));
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (checks.waiting() < 2 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    ASSERT_EQ(checks.waiting(), 2);
    EXPECT_EQ(checks.take(QStringLiteral("ipv4:10.0.0.9"), soon), nullptr);
    checking.clear();
    for (auto& login : waiting)
        EXPECT_TRUE(login.get()) << "a turn came up once the checks under way ended";
}

TEST(CredentialChecks, OneComputerHasOnlyAFewLoginsUnderWay)
{
    CredentialChecks checks(8, 2);
    const auto soon = std::chrono::steady_clock::now() + 30s;
    const auto first = checks.take(kGuesser, soon);
    const auto second = checks.take(kGuesser, soon);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(checks.take(kGuesser, soon), nullptr);
    EXPECT_NE(checks.take(kOwnComputer, soon), nullptr) << "another computer still gets a turn";
}
