/*
 * Runs a primary and a standby PostgreSQL server for tests by handing each step to a bash script.
 * Construction starts both in a fresh temporary folder, reads their addresses from the script's
 * output and publishes settings through the process environment. That folder identifies the pair
 * in each later step, up to the removal on destruction. Connection settings list both hosts, so a
 * client can reach the other server after a stop or promotion.
 */
#include "PostgresPair.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <stdexcept>

namespace test_support {

namespace {

QString runScript(const QStringList& arguments)
{
    QProcess script;
    // Error output is merged in so that the exception below carries it.
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), QStringList{QStringLiteral(VARSEL_POSTGRES_PAIR_SCRIPT)} + arguments);
    // Starting two servers and copying one takes seconds; a stuck step must still end.
    if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        throw std::runtime_error("postgres_pair.sh " + arguments.join(u' ').toStdString() + " failed:\n"
                                 + script.readAll().toStdString());
    return QString::fromUtf8(script.readAll());
}

// "host=A port=P" and "host=B port=Q" as one multi-host list, first one first.
QString bothHosts(const QString& first, const QString& second, const QString& dbname, const char* attributes)
{
    // Picks one keyword's value up to the next space; a missing keyword gives an empty string.
    const auto value = [](const QString& keywords, const QString& name) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("\\b%1=(\\S+)").arg(name)).match(keywords);
        return match.captured(1);
    };
    // Hosts and ports pair up by position, so both lists must keep the same order. With
    // read-write, libpq passes over a server that accepts no writes; prefer-standby falls back to
    // any server when no standby answers.
    return QStringLiteral("postgresql:host=%1,%2 port=%3,%4 dbname=%5 target_session_attrs=%6")
        .arg(value(first, QStringLiteral("host")), value(second, QStringLiteral("host")),
             value(first, QStringLiteral("port")), value(second, QStringLiteral("port")), dbname,
             QLatin1String(attributes));
}

} // namespace

PostgresPair::PostgresPair()
    : folder_(QDir::temp().filePath(QStringLiteral("varsel-pair-") + QUuid::createUuid().toString(QUuid::Id128).left(12)))
{
    const QString output = runScript({QStringLiteral("start"), folder_, QStringLiteral(VARSEL_SOURCE_ROOT)});
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = line.section(u'=', 0, 0);
        // Everything after the first equals sign, since the value has its own: "PRIMARY=host=A
        // port=P" gives "host=A port=P".
        const QString value = line.section(u'=', 1);
        if (name == QStringLiteral("PRIMARY"))
            primary_ = value;
        else if (name == QStringLiteral("STANDBY"))
            standby_ = value;
        else if (name == QStringLiteral("PGPASSFILE") || name == QStringLiteral("PGUSER"))
            qputenv(name.toLatin1().constData(), value.toUtf8());
    }
    if (primary_.isEmpty() || standby_.isEmpty())
        throw std::runtime_error("postgres_pair.sh start said nothing of its servers:\n" + output.toStdString());
    qputenv("VARSEL_TEST_POSTGRES", primary_.toUtf8());
}

PostgresPair::~PostgresPair()
{
    // An exception leaving a destructor would end the whole program.
    try {
        step(QStringLiteral("remove"));
    } catch (const std::exception&) {
        // What could not be stopped is in a temporary folder; the run goes on.
    }
}

QString PostgresPair::primarySetting(const QString& dbname) const
{
    return bothHosts(primary_, standby_, dbname, "read-write");
}

QString PostgresPair::standbySetting(const QString& dbname) const
{
    return bothHosts(standby_, primary_, dbname, "prefer-standby");
}

void PostgresPair::waitUntilCaughtUp() const { step(QStringLiteral("caught-up")); }
void PostgresPair::stopPrimary() const { step(QStringLiteral("stop-primary")); }
void PostgresPair::promoteStandby() const { step(QStringLiteral("promote")); }

void PostgresPair::step(const QString& name) const { runScript({name, folder_}); }

QString databaseNameOf(const QString& setting)
{
    // Gives an empty string when the setting has no dbname.
    return QRegularExpression(QStringLiteral("\\bdbname=(\\S+)")).match(setting).captured(1);
}

} // namespace test_support
