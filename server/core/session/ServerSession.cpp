#include "session/ServerSession.h"

#include "auth/Credential.h"
#include "platform/errors/errors.h"
#include "platform/format/CommaText.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "platform/format/LetterCase.h"
#include "session/AppliedChanges.h"
#include "session/NoteRules.h"
#include "session/Providers.h"
#include "session/ServerFunctions.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

using platform::DataPacket;
using platform::EDatabaseError;
using platform::Param;
using platform::ParamType;
using platform::Variant;
using platform::VariantArray;

namespace server {

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

Param textParam(const QString& name, const QString& value)
{
    return Param{name, ParamType::String, platform::ParamDirection::Input, Variant(value)};
}

ParamType paramTypeOf(platform::FieldType type)
{
    using platform::FieldType;
    switch (type) {
    case FieldType::String: return ParamType::String;
    case FieldType::SmallInt: return ParamType::SmallInt;
    case FieldType::Integer: return ParamType::Integer;
    case FieldType::LargeInt: return ParamType::LargeInt;
    case FieldType::Boolean: return ParamType::Boolean;
    case FieldType::Float: return ParamType::Float;
    case FieldType::Currency: return ParamType::Currency;
    case FieldType::Date: return ParamType::Date;
    case FieldType::Time:
    case FieldType::DateTime: return ParamType::DateTime;
    case FieldType::Memo: return ParamType::Memo;
    case FieldType::Blob: return ParamType::Blob;
    }
    return ParamType::Unknown;
}

// Column names of a change log come from the client: they may only name a column.
void checkIdentifier(const QString& name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        throw EDatabaseError(QStringLiteral("Nombre de columna no válido en los cambios: %1").arg(name));
}

// The statements that carry a change log's rows to one table, by its key columns.
class ChangeStatements {
public:
    ChangeStatements(const QString& table, const platform::Delta& delta, const QStringList& key)
        : table_(table), delta_(delta)
    {
        for (const platform::FieldDescriptor& field : delta.fields)
            checkIdentifier(field.name);
        for (const QString& keyName : key) {
            const auto found = std::find_if(delta.fields.begin(), delta.fields.end(),
                                            [&](const platform::FieldDescriptor& f) { return sameName(f.name, keyName); });
            if (found == delta.fields.end())
                throw EDatabaseError(QStringLiteral("Los cambios de %1 no traen la columna clave %2.").arg(table, keyName));
            keyColumns_.push_back(static_cast<std::size_t>(found - delta.fields.begin()));
        }
    }

    // The INSERT, UPDATE or DELETE of a row; empty for a modification that changes nothing.
    QString forRow(const platform::DeltaRow& row, std::vector<Param>& params) const
    {
        switch (row.kind) {
        case platform::UpdateKind::Insert: {
            QStringList columns;
            QStringList values;
            for (const auto& [column, name] : givenValues(row, params)) {
                columns.append(column);
                values.append(u':' + name);
            }
            return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table_, columns.join(u','), values.join(u','));
        }
        case platform::UpdateKind::Modify: {
            QStringList assignments;
            for (const auto& [column, name] : givenValues(row, params))
                assignments.append(column + QStringLiteral(" = :") + name);
            if (assignments.isEmpty())
                return QString();
            return QStringLiteral("UPDATE %1 SET %2 WHERE %3%4")
                .arg(table_, assignments.join(QStringLiteral(", ")), keyCondition(row.oldValues, params),
                     unchangedCondition(row, params));
        }
        case platform::UpdateKind::Delete:
            break;
        }
        return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table_, keyCondition(row.oldValues, params));
    }

    // The DELETE of the rows of another table that hang on a row by its key columns.
    QString dependentRows(const QString& table, const std::vector<Variant>& keyValues, std::vector<Param>& params) const
    {
        return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, keyCondition(keyValues, params));
    }

    // The row of the given key values as the table holds it, every column of the change log.
    QString currentRow(const std::vector<Variant>& keyValues, std::vector<Param>& params) const
    {
        QStringList columns;
        for (const platform::FieldDescriptor& field : delta_.fields)
            columns.append(field.name);
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns.join(u','), table_, keyCondition(keyValues, params));
    }

private:
    // The columns a row gives a new value, each with the parameter that carries it.
    std::vector<std::pair<QString, QString>> givenValues(const platform::DeltaRow& row, std::vector<Param>& params) const
    {
        std::vector<std::pair<QString, QString>> given;
        for (std::size_t column = 0; column < delta_.fields.size(); ++column) {
            if (column >= row.newValues.size() || row.newValues[column].isEmpty())
                continue;
            const QString name = QStringLiteral("N%1").arg(column);
            given.emplace_back(delta_.fields[column].name, name);
            params.push_back({name, paramTypeOf(delta_.fields[column].type), platform::ParamDirection::Input,
                              row.newValues[column]});
        }
        return given;
    }

    // A modification stores its columns only where the table still holds the values the
    // client read: a row another user changed meanwhile is refused, not overwritten. A
    // date-time matches within half a second (the engines keep whole seconds, the client a
    // fraction of a day); a binary value is not compared.
    QString unchangedCondition(const platform::DeltaRow& row, std::vector<Param>& params) const
    {
        QString terms;
        for (std::size_t column = 0; column < delta_.fields.size() && column < row.oldValues.size(); ++column) {
            if (column >= row.newValues.size() || row.newValues[column].isEmpty())
                continue;
            const platform::FieldDescriptor& field = delta_.fields[column];
            const Variant& original = row.oldValues[column];
            const ParamType type = paramTypeOf(field.type);
            const QString name = QStringLiteral("O%1").arg(column);
            if (original.isNull() || original.isEmpty()) {
                terms += QStringLiteral(" AND %1 IS NULL").arg(field.name);
            } else if (type == ParamType::Date || type == ParamType::DateTime) {
                constexpr double halfSecond = 0.5 / 86400.0;
                terms += QStringLiteral(" AND %1 BETWEEN :%2L AND :%2H").arg(field.name, name);
                params.push_back({name + u'L', type, platform::ParamDirection::Input,
                                  Variant::fromDate(original.toDate() - halfSecond)});
                params.push_back({name + u'H', type, platform::ParamDirection::Input,
                                  Variant::fromDate(original.toDate() + halfSecond)});
            } else if (type != ParamType::Blob) {
                terms += QStringLiteral(" AND %1 = :%2").arg(field.name, name);
                params.push_back({name, type, platform::ParamDirection::Input, original});
            }
        }
        return terms;
    }

    QString keyCondition(const std::vector<Variant>& values, std::vector<Param>& params) const
    {
        QStringList terms;
        for (std::size_t k = 0; k < keyColumns_.size(); ++k) {
            const platform::FieldDescriptor& field = delta_.fields[keyColumns_[k]];
            const QString name = QStringLiteral("K%1").arg(k);
            terms.append(field.name + QStringLiteral(" = :") + name);
            params.push_back({name, paramTypeOf(field.type), platform::ParamDirection::Input, values[keyColumns_[k]]});
        }
        return terms.join(QStringLiteral(" AND "));
    }

    const QString& table_;
    const platform::Delta& delta_;
    std::vector<std::size_t> keyColumns_;
};

// Notes are numbered within their form key. A client picks MAX()+1 from what it read, and
// two users may pick the same; the server gives the number inside the transaction that
// stores the note: the one the client sent while it is free, else the next one.
class RowNumbering {
public:
    // None for a table without numbers or a change log without both columns.
    static std::optional<RowNumbering> of(const QString& table, const platform::Delta& delta)
    {
        if (!sameName(table, QStringLiteral("GN_NOTAS")))
            return std::nullopt;
        const std::optional<std::size_t> group = column(delta, QStringLiteral("FOR_NOTA"));
        const std::optional<std::size_t> number = column(delta, QStringLiteral("RMT_NOTA"));
        if (!group || !number)
            return std::nullopt;
        return RowNumbering(delta, *group, *number);
    }

    std::size_t numberColumn() const { return number_; }

    // Whether the row's number is a number no row of its group holds.
    bool isFree(ServerTransaction& transaction, const platform::DeltaRow& row) const
    {
        const Variant& number = row.newValues[number_];
        if (number.isEmpty() || number.isNull() || number.toInt() <= 0)
            return false;
        std::vector<Param> params{groupParam(row), numberParam(number)};
        const DataPacket taken = transaction.query(
            QStringLiteral("SELECT COUNT(*) AS CUANTAS FROM %1 WHERE %2 = :GRUPO AND %3 = :NUMERO")
                .arg(kNumbers, delta_.fields[group_].name, delta_.fields[number_].name),
            params);
        return taken.rowCount() == 1 && taken.cell(0, 0).toInt() == 0;
    }

    // One past the highest number of the row's group, as this transaction sees it.
    Variant next(ServerTransaction& transaction, const platform::DeltaRow& row) const
    {
        const DataPacket highest = transaction.query(
            QStringLiteral("SELECT MAX(%1) AS MAYOR FROM %2 WHERE %3 = :GRUPO")
                .arg(delta_.fields[number_].name, kNumbers, delta_.fields[group_].name),
            {groupParam(row)});
        const bool none = highest.rowCount() == 0 || highest.cell(0, 0).isNull();
        return Variant(static_cast<qint32>(none ? 1 : highest.cell(0, 0).toInt() + 1));
    }

private:
    RowNumbering(const platform::Delta& delta, std::size_t group, std::size_t number)
        : delta_(delta), group_(group), number_(number)
    {
    }

    static std::optional<std::size_t> column(const platform::Delta& delta, const QString& name)
    {
        const auto found = std::find_if(delta.fields.begin(), delta.fields.end(),
                                        [&](const platform::FieldDescriptor& f) { return sameName(f.name, name); });
        if (found == delta.fields.end())
            return std::nullopt;
        return static_cast<std::size_t>(found - delta.fields.begin());
    }

    Param groupParam(const platform::DeltaRow& row) const
    {
        return {QStringLiteral("GRUPO"), paramTypeOf(delta_.fields[group_].type), platform::ParamDirection::Input,
                row.newValues[group_]};
    }

    static Param numberParam(const Variant& number)
    {
        return {QStringLiteral("NUMERO"), ParamType::Integer, platform::ParamDirection::Input, number};
    }

    // Every note's form key and number, also of the notes the user may not see: numbers
    // run per form key across users (the backends provide it).
    static constexpr QStringView kNumbers = u"VARSEL_NUMEROS_NOTA";

    const platform::Delta& delta_;
    std::size_t group_;
    std::size_t number_;
};

// A number another user's note took between the choice and the insert is chosen again;
// each new choice sees that note, so this many rounds outlast any crowd of users.
constexpr int kNumberingRounds = 64;

// The insert of a numbered row; the number it was stored under.
Variant insertNumbered(ServerTransaction& transaction, const ChangeStatements& statements,
                       const RowNumbering& numbering, platform::DeltaRow row)
{
    Variant& number = row.newValues[numbering.numberColumn()];
    for (int round = 0; round < kNumberingRounds; ++round) {
        if (!numbering.isFree(transaction, row))
            number = numbering.next(transaction, row);
        std::vector<Param> params;
        try {
            transaction.execute(statements.forRow(row, params), params);
            return number;
        } catch (const DatabaseUnavailable&) {
            throw;
        } catch (const EDatabaseError&) {
            // Refused for another reason than its number: told as it is.
            if (numbering.isFree(transaction, row))
                throw;
        }
    }
    throw EDatabaseError(QStringLiteral("No se pudo dar un número libre a la nota: demasiados usuarios a la vez; "
                                        "vuelva a guardarla."));
}

// Rows of other tables that belong to a row and are deleted with it, in the same
// transaction: a note's attached files. A refused deletion of the note leaves them.
QStringList dependentTables(const QString& table)
{
    if (sameName(table, QStringLiteral("GN_NOTAS")))
        return {QStringLiteral("GN_NFILE")};
    return {};
}

// One row of a change log in the transaction: empty when stored, else why not.
QString applyRow(ServerTransaction& transaction, const ChangeStatements& statements,
                 const std::optional<RowNumbering>& numbering, const QStringList& dependents, std::size_t index,
                 const platform::DeltaRow& row, platform::ApplyResult& result)
{
    const QString gone = QStringLiteral("El registro ya no existe o fue cambiado por otro usuario.");
    if (row.kind == platform::UpdateKind::Insert && numbering) {
        const Variant stored = insertNumbered(transaction, statements, *numbering, row);
        if (!(stored == row.newValues[numbering->numberColumn()])) {
            std::vector<Variant> values(row.newValues.size());
            values[numbering->numberColumn()] = stored;
            result.stored.push_back({index, std::move(values)});
        }
        return QString();
    }
    std::vector<Param> params;
    const QString sql = statements.forRow(row, params);
    if (sql.isEmpty())
        return QString();
    if (row.kind != platform::UpdateKind::Delete || dependents.isEmpty())
        return transaction.execute(sql, params) == 0 ? gone : QString();
    // What hangs on the row goes first, while the row still shows whose it is (on
    // PostgreSQL an attachment is seen through its note), in the same transaction. Should
    // the row itself then not be deleted, what went before it cannot be undone alone:
    // nothing of this call is stored.
    try {
        for (const QString& dependent : dependents) {
            std::vector<Param> dependentParams;
            transaction.execute(statements.dependentRows(dependent, row.oldValues, dependentParams), dependentParams);
        }
        if (transaction.execute(sql, params) == 0)
            throw EDatabaseError(gone);
    } catch (const DatabaseUnavailable&) {
        throw;
    } catch (const EDatabaseError& error) {
        throw platform::Exception(error.message());
    }
    return QString();
}

// The session's marks on a stored row join the number it may have been given.
void takeStamps(platform::ApplyResult& result, std::size_t index, std::vector<Variant> stamps)
{
    for (platform::StoredRow& stored : result.stored) {
        if (stored.deltaRow != index)
            continue;
        for (std::size_t column = 0; column < stamps.size() && column < stored.values.size(); ++column) {
            if (!stored.values[column].isEmpty())
                stamps[column] = stored.values[column];
        }
        stored.values = std::move(stamps);
        return;
    }
    if (std::any_of(stamps.begin(), stamps.end(), [](const Variant& value) { return !value.isEmpty(); }))
        result.stored.push_back({index, std::move(stamps)});
}

// Before a session exists only a login is served: a few short texts. Anything larger is
// refused before it is looked at.
constexpr std::size_t kMaxLoginArguments = 4;
constexpr int kMaxLoginElements = 32;
constexpr qsizetype kMaxLoginText = 1024;

bool loginSized(const std::vector<Variant>& arguments)
{
    if (arguments.size() > kMaxLoginArguments)
        return false;
    for (const Variant& argument : arguments) {
        if (!argument.isArray()) {
            if (argument.kind() == platform::VariantKind::String && argument.toString().size() > kMaxLoginText)
                return false;
            continue;
        }
        const VariantArray& elements = argument.toArray();
        if (elements.count() > kMaxLoginElements)
            return false;
        for (int i = elements.lowBound(); i <= elements.highBound(); ++i) {
            const Variant& element = elements[i];
            if (element.isArray() || element.kind() == platform::VariantKind::Bytes
                || (element.kind() == platform::VariantKind::String && element.toString().size() > kMaxLoginText))
                return false;
        }
    }
    return true;
}

qint32 refuse(Variant& errorText, const QString& text)
{
    errorText = Variant(text);
    return 1;
}

} // namespace

ServerSession::ServerSession(std::shared_ptr<Backend> backend)
    : loginBackend_(std::move(backend))
{
}

void ServerSession::requireLogin() const
{
    if (!loggedIn())
        throw platform::EOleError(QStringLiteral("No hay una sesión iniciada en el servidor: inicie sesión primero."));
}

QString ServerSession::setting(const QString& name, const QString& defaultValue)
{
    const DataPacket rows = loginBackend_->serverQuery(
        QStringLiteral("SELECT VAL_PARA FROM SV_PARAM WHERE NOM_PARA = :NOM_PARA"),
        {textParam(QStringLiteral("NOM_PARA"), name)}, shortDateFormat_);
    if (rows.rowCount() == 0 || rows.cell(0, 0).isNull())
        return defaultValue;
    return rows.cell(0, 0).toString().trimmed();
}

Variant ServerSession::invoke(const QString& method, std::vector<Variant>& arguments)
{
    const auto needs = [&](std::size_t count) {
        if (arguments.size() < count)
            throw platform::EOleError(QStringLiteral("Número de parámetros no válido para %1.").arg(method));
    };
    if (!loggedIn() && !loginSized(arguments))
        throw platform::EOleError(QStringLiteral("La solicitud es demasiado grande para un inicio de sesión."));
    if (sameName(method, QStringLiteral("ProgramLogin"))) {
        needs(3);
        if (!arguments[0].isArray())
            return Variant(refuse(arguments[2], QStringLiteral("La solicitud de inicio de sesión no es válida.")));
        return Variant(programLogin(arguments[0].toArray(), arguments[1], arguments[2]));
    }
    if (sameName(method, QStringLiteral("Set_Appserver"))) {
        // Only the bridge to a network server acts on it; this server is the end point
        // and just keeps what it was told.
        needs(2);
        bridgeProtocol_ = arguments[0].toStringOrEmpty();
        bridgeComputer_ = arguments[1].toStringOrEmpty();
        return Variant();
    }

    requireLogin();
    if (sameName(method, QStringLiteral("AsignaEmpresa"))) {
        needs(1);
        assignCompany(arguments[0]);
        return Variant();
    }
    if (sameName(method, QStringLiteral("ActualizarSalidas"))) {
        // The suite records here when a program leaves; this server keeps no exit log,
        // and the module ignores the outcome anyway.
        needs(1);
        return Variant();
    }
    if (sameName(method, QStringLiteral("BuscarFechaServidor")))
        return Variant::fromDate(platform::now());
    if (sameName(method, QStringLiteral("Generic"))) {
        needs(2);
        return Variant(generic(arguments[0], arguments[1]));
    }
    throw platform::EOleError(QStringLiteral("Nombre desconocido: %1").arg(method));
}

qint32 ServerSession::programLogin(const VariantArray& request, Variant& response, Variant& errorText)
{
    user_.clear();
    backend_.reset();
    companies_.clear();
    company_ = -1;
    if (request.count() < 8)
        return refuse(errorText, QStringLiteral("La solicitud de inicio de sesión está incompleta."));
    // Upper-cased as the database's UPPER does it: the session's user is compared with the
    // user codes of the tables there.
    const QString user = platform::upperCase(request[request.lowBound() + 1].toStringOrEmpty().trimmed());
    const QString credential = request[request.lowBound() + 2].toStringOrEmpty();

    const Param userParam = textParam(QStringLiteral("COD_USUA"), user);
    const DataPacket account = loginBackend_->serverQuery(
        QStringLiteral("SELECT HAS_CRED, PER_USUA, BLO_USUA, MEN_BLOQ FROM SV_USUAR WHERE UPPER(COD_USUA) = :COD_USUA"),
        {userParam}, shortDateFormat_);
    const bool known = account.rowCount() == 1;
    const std::optional<QString> hash = known ? std::optional<QString>(account.cell(0, 0).toStringOrEmpty()) : std::nullopt;
    // The same answer, and the same cost, whether the user or the credential is wrong.
    if (!auth::verifyCredential(credential, hash) || user.isEmpty())
        return refuse(errorText, QStringLiteral("Usuario o clave no válidos."));

    shortDateFormat_ = setting(QStringLiteral("FORMATO_FECHA"), QStringLiteral("dd/mm/yyyy"));
    const bool blocked = account.cell(0, 2).toStringOrEmpty().trimmed().toUpper() == QStringLiteral("S");

    // From here on the database answers for this user only: his own companies.
    std::shared_ptr<Backend> userBackend = loginBackend_->forUser(user);
    QStringList codes;
    QStringList names;
    std::vector<int> companyCodes;
    for (const auto& [code, name] : companiesOf(user, *userBackend)) {
        companyCodes.push_back(code);
        codes.append(QString::number(code));
        names.append(name);
    }

    VariantArray answer = VariantArray::create(0, 15);
    answer[0] = Variant(loginBackend_->engineCode());
    answer[1] = Variant(loginBackend_->databaseName());
    answer[2] = Variant(loginBackend_->serverName());
    answer[3] = Variant(blocked ? account.cell(0, 3).toStringOrEmpty() : QString());
    answer[4] = Variant(blocked);
    answer[5] = Variant(false);
    answer[6] = Variant(!companyCodes.empty());
    answer[7] = Variant(platform::toCommaText(codes));
    answer[8] = Variant(platform::toCommaText(names));
    answer[9] = Variant(serverVersion());
    answer[10] = Variant(platform::formatDateTime(shortDateFormat_, platform::now()));
    answer[11] = Variant(account.cell(0, 1).toStringOrEmpty().trimmed());
    answer[12] = Variant(static_cast<qint32>(setting(QStringLiteral("DATO_LOGIN12"), QStringLiteral("0")).toInt()));
    answer[13] = Variant(shortDateFormat_);
    answer[14] = Variant(static_cast<qint16>(std::max(1, setting(QStringLiteral("HILOS"), QStringLiteral("1")).toInt())));
    answer[15] = Variant(setting(QStringLiteral("TRAZA"), QStringLiteral("N")).toUpper() == QStringLiteral("S"));
    response = Variant(answer);
    errorText = Variant(QString());

    // A blocked user hears why, but gets no session.
    if (!blocked) {
        user_ = user;
        backend_ = std::move(userBackend);
        companies_ = std::move(companyCodes);
    }
    return setting(QStringLiteral("EXIGE_LANZAMIENTO"), QStringLiteral("N")).toUpper() == QStringLiteral("S") ? 2 : 0;
}

std::vector<std::pair<int, QString>> ServerSession::companiesOf(const QString& user, Backend& userBackend)
{
    const DataPacket companies = userBackend.serverQuery(
        QStringLiteral("SELECT E.COD_EMPR, E.NOM_EMPR FROM GN_UEMPR U, GN_EMPRE E"
                       " WHERE E.COD_EMPR = U.COD_EMPR AND UPPER(U.COD_USUA) = :COD_USUA ORDER BY E.COD_EMPR"),
        {textParam(QStringLiteral("COD_USUA"), user)}, shortDateFormat_);
    std::vector<std::pair<int, QString>> result;
    for (std::size_t row = 0; row < companies.rowCount(); ++row)
        result.emplace_back(companies.cell(row, 0).toInt(), companies.cell(row, 1).toStringOrEmpty().trimmed());
    return result;
}

bool ServerSession::resume(const QString& user, int company)
{
    const DataPacket account = loginBackend_->serverQuery(
        QStringLiteral("SELECT BLO_USUA FROM SV_USUAR WHERE UPPER(COD_USUA) = :COD_USUA"),
        {textParam(QStringLiteral("COD_USUA"), user)}, shortDateFormat_);
    if (account.rowCount() != 1 || account.cell(0, 0).toStringOrEmpty().trimmed().toUpper() == QStringLiteral("S"))
        return false;
    shortDateFormat_ = setting(QStringLiteral("FORMATO_FECHA"), QStringLiteral("dd/mm/yyyy"));
    std::shared_ptr<Backend> userBackend = loginBackend_->forUser(user);
    companies_.clear();
    for (const auto& [code, name] : companiesOf(user, *userBackend))
        companies_.push_back(code);
    backend_ = std::move(userBackend);
    user_ = user;
    company_ = -1;
    followCompany(company);
    return true;
}

void ServerSession::followCompany(int company)
{
    if (hasCompany(company))
        company_ = company;
}

void ServerSession::assignCompany(const Variant& argument)
{
    if (!argument.isArray() || argument.toArray().count() < 1)
        throw platform::EOleError(QStringLiteral("AsignaEmpresa espera un arreglo con el código de la empresa."));
    const int company = argument.toArray()[argument.toArray().lowBound()].toInt();
    if (!hasCompany(company))
        throw platform::Exception(
            QStringLiteral("El usuario %1 no tiene acceso a la empresa %2.").arg(user_).arg(company));
    company_ = company;
}

qint32 ServerSession::generic(const Variant& request, Variant& response)
{
    VariantArray answer = VariantArray::create(0, 0);
    const auto fail = [&](const QString& text) {
        answer[0] = Variant(text);
        response = Variant(answer);
        return 1;
    };
    if (!request.isArray() || request.toArray().count() < 1)
        return fail(QStringLiteral("La solicitud no nombra ninguna función."));
    const VariantArray& elements = request.toArray();
    const QString name = elements[elements.lowBound()].toStringOrEmpty();
    const ServerFunction* function = findServerFunction(name);
    if (!function)
        return fail(QStringLiteral("La función remota '%1' no existe en el servidor.").arg(name));
    std::vector<Variant> inputs;
    for (int i = elements.lowBound() + 1; i <= elements.highBound(); ++i)
        inputs.push_back(elements[i]);
    try {
        const std::vector<Variant> outputs = (*function)(*this, inputs);
        answer[0] = Variant(QString());
        for (const Variant& output : outputs)
            answer.append(output);
        response = Variant(answer);
        return 0;
    } catch (const platform::Exception& error) {
        return fail(error.message());
    }
}

DataPacket ServerSession::getRecords(const QString& provider, const platform::ProviderRequest& request)
{
    requireLogin();
    const std::optional<ProviderDefinition> definition = findProvider(provider);
    if (!definition)
        throw EDatabaseError(QStringLiteral("El proveedor %1 no existe en el servidor.").arg(provider));
    if (definition->keyList)
        return answerForKeys(*definition->keyList, request, *backend_, shortDateFormat_);
    const QString sql = definition->serverSql.isEmpty() ? request.commandText : definition->serverSql;
    if (sql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: falta el texto de la consulta.").arg(provider));
    if (definition->readsOnPrimary())
        return backend_->clientQueryOnPrimary(sql, request.params, shortDateFormat_, request.maxRows);
    return backend_->clientQuery(sql, request.params, shortDateFormat_, request.maxRows);
}

int ServerSession::execute(const QString& provider, const platform::ProviderRequest& request)
{
    requireLogin();
    const std::optional<ProviderDefinition> definition = findProvider(provider);
    if (!definition)
        throw EDatabaseError(QStringLiteral("El proveedor %1 no existe en el servidor.").arg(provider));
    if (definition->writableTables.isEmpty() || !definition->serverSql.isEmpty())
        throw EDatabaseError(QStringLiteral("El proveedor %1 solo lee datos: no ejecuta sentencias que los cambien.").arg(provider));
    if (definition->acceptsChange && !definition->acceptsChange(request.commandText))
        throw EDatabaseError(
            QStringLiteral("El proveedor %1 solo admite el avance de un contador en uno: no ejecuta esta sentencia.").arg(provider));
    return backend_->clientExecute(request.commandText, request.params, shortDateFormat_, definition->writableTables);
}

platform::ApplyResult ServerSession::applyUpdates(const QString& provider, const platform::Delta& delta, int maxErrors)
{
    return applyUpdatesOnce(provider, delta, maxErrors, QString());
}

platform::ApplyResult ServerSession::applyUpdatesOnce(const QString& provider, const platform::Delta& delta,
                                                      int maxErrors, const QString& key)
{
    requireLogin();
    const std::optional<ProviderDefinition> definition = findProvider(provider);
    if (!definition)
        throw EDatabaseError(QStringLiteral("El proveedor %1 no existe en el servidor.").arg(provider));
    if (definition->updateTable.isEmpty())
        throw EDatabaseError(QStringLiteral("El proveedor %1 no admite cambios.").arg(provider));
    if (!key.isEmpty())
        applied::checkKey(key);
    platform::ApplyResult result = applyRows(definition->updateTable, delta, maxErrors, key);
    readCurrentValues(definition->updateTable, delta, result);
    return result;
}

platform::ApplyResult ServerSession::applyRows(const QString& table, const platform::Delta& sent, int maxErrors,
                                               const QString& key)
{
    if (!key.isEmpty()) {
        if (std::optional<platform::ApplyResult> earlier = applied::earlierAnswer(*backend_, user_, key, shortDateFormat_))
            return std::move(*earlier);
    }
    const std::optional<NoteRules> rules = NoteRules::of(table, sent, user_, platform::now());
    const platform::Delta& delta = rules ? rules->delta() : sent;
    const ChangeStatements statements(table, delta, backend_->primaryKey(table));
    const std::optional<RowNumbering> numbering = RowNumbering::of(table, delta);
    const QStringList dependents = dependentTables(table);

    // One transaction, as the toolkit's providers apply a change log: past the client's
    // error limit nothing is stored; otherwise the accepted rows are stored together.
    platform::ApplyResult result;
    {
        const std::unique_ptr<ServerTransaction> transaction = backend_->beginServerTransaction(
            shortDateFormat_, QStringList{table} + dependents + (key.isEmpty() ? QStringList() : QStringList{applied::kTable}));
        if (!key.isEmpty()) {
            try {
                applied::reserve(*transaction, user_, key);
            } catch (const EDatabaseError&) {
                // Taken: the same apply came first, here or on another server, and is stored
                // by now, since the wait for its key lasted until it ended.
                if (std::optional<platform::ApplyResult> earlier =
                        applied::earlierAnswer(*backend_, user_, key, shortDateFormat_))
                    return std::move(*earlier);
                throw;
            }
        }
        for (std::size_t index = 0; index < delta.rows.size(); ++index) {
            const platform::DeltaRow& row = delta.rows[index];
            QString refusal;
            try {
                if (rules)
                    refusal = rules->refusal(*transaction, index);
                if (refusal.isEmpty())
                    refusal = applyRow(*transaction, statements, numbering, dependents, index, row, result);
            } catch (const DatabaseUnavailable&) {
                throw; // not the row's fault: the whole apply may be sent again
            } catch (const EDatabaseError& error) {
                refusal = error.message();
            }
            if (refusal.isEmpty()) {
                if (rules && row.kind != platform::UpdateKind::Delete)
                    takeStamps(result, index, rules->stampedValues(index, sent.fields.size()));
                continue;
            }
            result.refusals.push_back({index, refusal, 0, {}});
            ++result.errorCount;
            if (maxErrors >= 0 && result.errorCount > maxErrors)
                break;
        }
        if (maxErrors < 0 || result.errorCount <= maxErrors) {
            if (!key.isEmpty())
                applied::keepAnswer(*transaction, key, result);
            transaction->commit();
        } else {
            result.stored.clear(); // nothing was stored, under no number
        }
    }
    return result;
}

void ServerSession::readCurrentValues(const QString& table, const platform::Delta& sent, platform::ApplyResult& result)
{
    // The rows as they were applied, marks included; the values go back as the client sent them.
    const std::optional<NoteRules> rules = NoteRules::of(table, sent, user_, platform::now());
    const platform::Delta& delta = rules ? rules->delta() : sent;
    const ChangeStatements statements(table, delta, backend_->primaryKey(table));
    // Read once the transaction is over: the rows as the database holds them now, and no
    // second connection held while the first one is.
    for (platform::RowRefusal& refusal : result.refusals) {
        const platform::DeltaRow& row = delta.rows[refusal.deltaRow];
        std::vector<Param> params;
        // As the user may see it: nothing of a row that is not his to see.
        const DataPacket rows = backend_->clientQuery(
            statements.currentRow(row.kind == platform::UpdateKind::Insert ? row.newValues : row.oldValues, params),
            params, shortDateFormat_, -1);
        if (rows.rowCount() > 0) {
            for (std::size_t column = 0; column < rows.fields.size() && column < sent.fields.size(); ++column)
                refusal.currentValues.push_back(rows.cell(0, column));
        }
    }
}

} // namespace server
