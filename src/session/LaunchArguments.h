#pragma once
// What the host's load call hands over, and how it enters the session context.

#include <QString>
#include <QStringList>
#include <QtGlobal>

struct LaunchArguments {
    qint32 hostValue = 0; // supplied by the host, not used by the module
    QString protocol;
    QString loginData0;
    QString server;
    QString userCode;
    QString loginData2;
    QString permissions;
    QString criteria;
    QString clientVersionAndDate;
};

struct CriteriaSplit {
    QString criteria; // the one condition kept for the first query, or empty
    QStringList words; // every other word and phrase, in order
};

// Reduces the host's free-text criteria to the one word or quoted phrase that begins with
// "AND" (any case); when several do, the one nearest the front wins.
CriteriaSplit splitCriteria(const QString& criteria);

// Copies the arguments into the session context and sets the fixed server identities,
// in the order the suite's modules do (criteria split included).
void storeLaunchArguments(const LaunchArguments& arguments);

// The class identifiers of the two report servers, constants of the build.
extern const char16_t* const kReportServerClassId;
extern const char16_t* const kReportServerClassIdNet;
extern const char16_t* const kReportServerName;
extern const char16_t* const kReportServerNameNet;
extern const char16_t* const kReportServerPublicToken;
