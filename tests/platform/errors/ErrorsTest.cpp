/*
 * Throws the platform's exception classes and catches them again, to pin down the class name, the
 * inheritance and the message text that error handling relies on.
 */
#include "platform/errors/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace platform;

// The error handler chooses its kind letter by class name and by inheritance; a class
// answering the wrong name, or the wrong base, would show the user the wrong kind.
TEST(Errors, EveryClassAnswersItsToolkitNameAndKeepsItsMessage)
{
    struct Case { QString expectedName; std::function<void()> raise; };
    const std::vector<Case> cases = {
        {"Exception", [] { throw Exception("m"); }},
        {"EAbort", [] { throw EAbort("m"); }},
        {"EConvertError", [] { throw EConvertError("m"); }},
        {"EDatabaseError", [] { throw EDatabaseError("m"); }},
        {"EInOutError", [] { throw EInOutError("m"); }},
        {"EListError", [] { throw EListError("m"); }},
        {"EVariantError", [] { throw EVariantError("m"); }},
        {"EOleError", [] { throw EOleError("m"); }},
        {"EOutOfMemory", [] { throw EOutOfMemory("m"); }},
        {"EOutOfResources", [] { throw EOutOfResources("m"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedName.toStdString());
        try {
            c.raise();
            ADD_FAILURE() << "nothing raised for " << c.expectedName.toStdString();
        } catch (const Exception& error) {
            // The handler sees the object as Exception, so the expected name comes out only if
            // className() answers for the class really thrown.
            EXPECT_EQ(error.className(), c.expectedName);
            EXPECT_EQ(error.message(), QString("m"));
        }
    }
}

TEST(Errors, OutOfResourcesIsCaughtAsOutOfMemory)
{
    // EXPECT_THROW also accepts a derived class, so this passes because EOutOfResources inherits
    // from EOutOfMemory.
    EXPECT_THROW(throw EOutOfResources("sin recursos"), EOutOfMemory);
}

TEST(Errors, WhatCarriesTheMessageAsUtf8)
{
    const EConvertError error(QString::fromUtf8("Fecha inválida"));
    // The comparison is byte by byte: the á must arrive as its two UTF-8 bytes, which a Latin-1
    // conversion would not give.
    EXPECT_STREQ(error.what(), "Fecha inválida");
}
