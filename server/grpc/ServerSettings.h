#pragma once
// What varsel-appserver runs with: from a settings file (section [varsel-appserver], the
// keys named as the command-line options) and the command line, which wins over the file.

#include "session/QueryLimits.h"

#include <QString>
#include <QStringList>

namespace appserver {

struct ServerSettings {
    QString listen = QStringLiteral("127.0.0.1:7450"); // host:port; port 0 takes a free one
    QString database;          // as openBackend takes it; empty: the suite's embedded database
    // "all": the embedded database may be served beyond this computer, when it is named
    // in database; otherwise it is served on the loopback address only.
    QString embeddedNetwork = QStringLiteral("loopback");
    QString tlsCertificate;    // PEM files; both or neither
    QString tlsKey;
    QString replica;           // a standby for the reading statements, as --database takes it; empty: none
    int maxSessions = 100;     // across every server on the same PostgreSQL database
    int sessionsPerUser = 8;   // a user's oldest session gives way to a new one past these
    int idleSeconds = 30 * 60; // a session without calls for this long is closed
    int callSeconds = 300;     // the longest a call may take, waiting for its session included
    int maxMessageBytes = 16 * 1024 * 1024;
    int threads = 32;          // calls served at the same time
    int graceSeconds = 10;     // on stopping, how long the calls under way may still take
    int healthSeconds = 5;     // how often the database is asked whether it answers
    // Of every statement; an answer far smaller than one user's embedded server allows,
    // since many are held at once.
    server::QueryLimits limits = networkLimits();
    // What the answers of all calls under way may hold together.
    qint64 answersBytes = 256LL * 1024 * 1024;
    // A connection with no call for this long is closed; the session stays.
    int connectionIdleSeconds = 120;
    static server::QueryLimits networkLimits()
    {
        server::QueryLimits limits;
        limits.maxAnswerBytes = 64LL * 1024 * 1024;
        limits.maxConnections = 32;
        return limits;
    }
};

// Raises platform::Exception with the reason for an unknown option, a value out of range,
// an unreadable settings file, a certificate without its key, or the embedded database
// on an address beyond this computer without the operator having asked for it.
ServerSettings loadSettings(const QStringList& arguments);

// Whether the settings serve the embedded database, which has no company boundary.
bool servesEmbeddedDatabase(const ServerSettings& settings);

// The options, for --help.
QString settingsHelp();

} // namespace appserver
