/*
 * Turns the text of a database setting into a ConnectionSetting, or raises an error that says what
 * is wrong with it. A URI goes to libpq as it is; keyword=value text is first split here, so that
 * the three role names, which libpq does not know, can be taken out before the rest is quoted
 * again and passed on. PQconninfoParse then judges the connection string, and the options it
 * reports as given become the parameters, once a user, a password or a missing dbname has been
 * refused.
 */
#include "postgres/PostgresSetting.h"

#include "platform/errors/errors.h"

#include <libpq-fe.h>

#include <memory>

namespace server::postgres {

namespace {

// Ends at the colon, not at the slashes, so that the URI form and the keyword=value form share it.
const QString kPrefix = QStringLiteral("postgresql:");

[[noreturn]] void refuse(const QString& reason)
{
    throw platform::EDatabaseError(
        QStringLiteral("La configuración de la base de datos PostgreSQL no es válida: %1").arg(reason));
}

struct Pair {
    QByteArray keyword;
    QByteArray value;
};

// The keyword=value pairs as libpq reads them: blanks around '=' allowed, a value in
// single quotes may hold blanks, a backslash takes the next character as it is.
std::vector<Pair> splitPairs(const QByteArray& text)
{
    std::vector<Pair> pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const auto skipBlanks = [&] {
        while (i < n && isBlank(text[i]))
            ++i;
    };
    for (;;) {
        skipBlanks();
        if (i >= n)
            return pairs;
        Pair pair;
        // The keyword stops at a blank as well as at '=', so "host = x" and "host=x" give the same
        // pair.
        while (i < n && !isBlank(text[i]) && text[i] != '=')
            pair.keyword.append(text[i++]);
        skipBlanks();
        if (i >= n || text[i] != '=')
            refuse(QStringLiteral("falta \"=\" después de \"%1\".").arg(QString::fromUtf8(pair.keyword)));
        ++i;
        skipBlanks();
        const bool quoted = i < n && text[i] == '\'';
        if (quoted)
            ++i;
        // An unquoted value may run to the end of the text; a quoted one has to meet its closing
        // quote first.
        bool closed = !quoted;
        while (i < n) {
            const char c = text[i];
            // The closing quote is consumed here, while the blank after an unquoted value is left
            // for the next skipBlanks.
            if (quoted ? c == '\'' : isBlank(c)) {
                closed = true;
                if (quoted)
                    ++i;
                break;
            }
            // The escaped character is appended without being tested, so 'a\'b' yields a'b. A
            // backslash that is the very last character has nothing to escape and is kept.
            if (c == '\\' && i + 1 < n)
                ++i;
            pair.value.append(text[i++]);
        }
        if (!closed)
            refuse(QStringLiteral("falta la comilla de cierre del valor de \"%1\".").arg(QString::fromUtf8(pair.keyword)));
        pairs.push_back(std::move(pair));
    }
}

// The reverse of the unquoting in splitPairs: a'b becomes 'a\'b'. Quoting even plain values lets
// an empty one, or one with blanks, reach libpq as a single value.
QByteArray quotedValue(const QByteArray& value)
{
    QByteArray quoted("'");
    for (char c : value) {
        if (c == '\'' || c == '\\')
            quoted.append('\\');
        quoted.append(c);
    }
    return quoted.append('\'');
}

// libpq allocates the option array, so PQconninfoFree has to release it; holding it in a
// unique_ptr also covers the refusals thrown while the array is being read.
struct OptionsDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

} // namespace

const QByteArray& ConnectionSetting::user(Role role) const
{
    switch (role) {
    case Role::Reader: return readerUser;
    case Role::Writer: return writerUser;
    case Role::Server: break;
    }
    return serverUser;
}

// Compares keywords with regard to case and takes the first match. A keyword that is absent and
// one given with an empty value look the same to the caller.
QString ConnectionSetting::value(const char* keyword) const
{
    for (const auto& [name, given] : parameters)
        if (name == keyword)
            return QString::fromUtf8(given);
    return QString();
}

bool isPostgresSetting(const QString& setting)
{
    return setting.startsWith(kPrefix, Qt::CaseInsensitive);
}

ConnectionSetting parseSetting(const QString& setting)
{
    if (!isPostgresSetting(setting))
        refuse(QStringLiteral("debe empezar por \"postgresql:\"."));
    ConnectionSetting result;
    // The prefix is cut by length because it may be written in any case. For a URI this leaves
    // text that starts with "//".
    const QByteArray rest = setting.mid(kPrefix.size()).trimmed().toUtf8();
    QByteArray conninfo;
    if (rest.startsWith("//")) {
        // The scheme is put back in lower case, whatever the setting used, since libpq recognises
        // it only that way.
        conninfo = "postgresql:" + rest;
    } else {
        for (const Pair& pair : splitPairs(rest)) {
            if (pair.keyword == "reader_user")
                result.readerUser = pair.value;
            else if (pair.keyword == "writer_user")
                result.writerUser = pair.value;
            else if (pair.keyword == "server_user")
                result.serverUser = pair.value;
            else
                conninfo.append(pair.keyword).append('=').append(quotedValue(pair.value)).append(' ');
        }
    }
    // The roles have default names, so this catches an explicit empty one, such as reader_user=''.
    for (const QByteArray* user : {&result.readerUser, &result.writerUser, &result.serverUser})
        if (user->isEmpty())
            refuse(QStringLiteral("el nombre de un rol está vacío."));

    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsDeleter> options(PQconninfoParse(conninfo.constData(), &error));
    if (!options) {
        // The message is copied before PQfreemem releases it. libpq leaves it null when it ran out
        // of memory.
        const QString reason = error != nullptr ? QString::fromUtf8(error).trimmed() : QStringLiteral("sin memoria.");
        PQfreemem(error);
        refuse(reason);
    }
    // The array ends with an entry whose keyword is null. PQconninfoParse fills in no defaults, so
    // a null val means that the setting did not mention the option.
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (option->val == nullptr)
            continue;
        const QByteArray keyword(option->keyword);
        if (keyword == "user")
            refuse(QStringLiteral("no nombre el usuario: el servidor se conecta con sus roles "
                                  "(reader_user, writer_user, server_user)."));
        if (keyword == "password")
            refuse(QStringLiteral("no escriba contraseñas en la configuración: póngalas en el archivo de "
                                  "contraseñas de libpq (passfile, PGPASSFILE o ~/.pgpass)."));
        result.parameters.emplace_back(keyword, QByteArray(option->val));
    }
    if (result.value("dbname").isEmpty())
        refuse(QStringLiteral("falta el nombre de la base de datos (dbname)."));
    return result;
}

} // namespace server::postgres
