// The login throttle and the turns to check a credential, as plain classes: the clock is
// the test's, so every pause is exact.

#include "grpc/CredentialChecks.h"
#include "grpc/LoginThrottle.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

using appserver::CredentialChecks;
using appserver::LoginThrottle;
using namespace std::chrono_literals;

namespace {

const QString kUser = QStringLiteral("DEMO");
const QString kGuesser = QStringLiteral("ipv4:10.0.0.66");
const QString kOwnComputer = QStringLiteral("ipv4:10.0.0.7");

bool goesOn(LoginThrottle& throttle, const QString& user, const QString& host, LoginThrottle::Clock::time_point now)
{
    return throttle.attempt(user, host, now).wait == LoginThrottle::Clock::duration::zero();
}

} // namespace

TEST(LoginThrottle, AttemptsSentTogetherCountBeforeTheirCredentialIsChecked)
{
    LoginThrottle throttle;
    const auto now = LoginThrottle::Clock::now();
    // Thirty-two guesses at the same moment: none checked yet, and still only the first two go.
    int going = 0;
    for (int guess = 0; guess < 32; ++guess)
        going += goesOn(throttle, kUser, kGuesser, now) ? 1 : 0;
    EXPECT_EQ(going, 2);
    EXPECT_EQ(throttle.attempt(kUser, kGuesser, now).wait, LoginThrottle::Clock::duration(1s));
    // The pause doubles with each one that went after it, up to the longest.
    const struct {
        const char* name;
        std::chrono::seconds after;
        std::chrono::seconds pause;
    } steps[] = {{"after the first pause", 1s, 2s}, {"after the second", 3s, 4s}, {"at the longest", 7s, 4s}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_TRUE(goesOn(throttle, kUser, kGuesser, now + step.after));
        EXPECT_EQ(throttle.attempt(kUser, kGuesser, now + step.after).wait, LoginThrottle::Clock::duration(step.pause));
    }
}

TEST(LoginThrottle, TheUserFromAComputerThatDidNotFailForHimIsNotHeldUp)
{
    LoginThrottle throttle;
    const auto now = LoginThrottle::Clock::now();
    for (int guess = 0; guess < 3; ++guess)
        throttle.attempt(kUser, kGuesser, now);
    EXPECT_FALSE(goesOn(throttle, kUser, kGuesser, now));
    EXPECT_FALSE(goesOn(throttle, QStringLiteral("OTRO"), kGuesser, now)) << "the guessing computer waits for any user";
    EXPECT_TRUE(goesOn(throttle, kUser, kOwnComputer, now)) << "the user himself gets in from his own";
    throttle.succeeded(kUser, kOwnComputer);
    // A computer that failed for the user, though, waits for the user's count too.
    const QString third = QStringLiteral("ipv4:10.0.0.99");
    for (int guess = 0; guess < 3; ++guess)
        throttle.attempt(kUser, kGuesser, now + 10s);
    EXPECT_TRUE(goesOn(throttle, kUser, third, now + 10s));
    EXPECT_FALSE(goesOn(throttle, kUser, third, now + 10s));
}

TEST(LoginThrottle, GoodLoginsGiveTheirCountBackAndAQuietWhileForgets)
{
    LoginThrottle throttle;
    const auto now = LoginThrottle::Clock::now();
    // An office behind one address: many good logins in a row never wait.
    for (int login = 0; login < 10; ++login) {
        SCOPED_TRACE(login);
        ASSERT_TRUE(goesOn(throttle, QStringLiteral("USUARIO%1").arg(login), kOwnComputer, now));
        throttle.succeeded(QStringLiteral("USUARIO%1").arg(login), kOwnComputer);
    }
    for (int guess = 0; guess < 6; ++guess)
        throttle.attempt(kUser, kGuesser, now + 1s * guess);
    // A minute without failures forgets them: two free attempts again, then the first pause.
    const auto later = now + 5s + 61s;
    EXPECT_TRUE(goesOn(throttle, kUser, kGuesser, later));
    EXPECT_TRUE(goesOn(throttle, kUser, kGuesser, later));
    EXPECT_EQ(throttle.attempt(kUser, kGuesser, later).wait, LoginThrottle::Clock::duration(1s));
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
    std::unique_ptr<CredentialChecks::Turn> refused;
    // The waiting ones may not have come in yet; once both wait, a fifth is refused.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while ((refused = checks.take(QStringLiteral("ipv4:10.0.0.9"), std::chrono::steady_clock::now())) != nullptr
           && std::chrono::steady_clock::now() < giveUp)
        refused.reset();
    EXPECT_EQ(refused, nullptr);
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
