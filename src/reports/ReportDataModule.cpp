// The suite's unit DPsLista (TDtmPsLista): the report data module.
#include "reports/ReportDataModule.h"

#include "platform/report/ReportEngine.h"
#include "reports/ExcelExporter.h"

#include "platform/com/AppServer.h"

#include <QHash>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

// Builds the datasets of the staff, contract and acting-assignment listings in the module's
// constructor and fills the calculated columns of the first and last of them row by row. The
// calculation handlers find their fields through HandlerFields and take their answers from caches:
// StaffLookup gathers keys on the first ask and queries the server in bulk, while
// ReplacedEmployees keeps one packet of rows for a replaced employee. Opening or closing a listing
// empties its caches, so answers last for one opening. The caches work through helper queries
// owned by the module, created once the parameters they copy have been declared.
QPointer<TDtmPsLista> DtmPsLista;

using platform::ClientDataSet;
using platform::DataPacket;
using platform::Field;
using platform::FieldKind;
using platform::FieldType;
using platform::ParamType;
using platform::Variant;

namespace {

// --- command texts ------------------------------------------------------------------

const QStringList kLisPlantaSql = {
    QStringLiteral("SELECT B.IND_ACTI, P.COD_EMPR, P.RMT_PLAN, P.COD_EMPL, A.NOM_EMPL, A.APE_EMPL, P.COD_CARG, "
                   "C.NOM_CARG, P.COD_ESCA, P.TIP_CARG, C.COD_NIVE AS COD_NCAR,"),
    QStringLiteral("       P.COD_CCOS, D.NOM_CCOS, P.RMT_NIVE, E.COD_NIVE, F.NOM_NIVE, P.FUN_CARG, P.OBS_ERVA, "
                   "P.COD_RTEM, A.SEX_EMPL, B.FEC_INGR"),
    QStringLiteral("  FROM BI_EMPLE A, NM_CONTR B, AC_PLANT P, BI_CARGO C , GN_CCOST D, GN_ANIVE E, GN_NIVEL F"),
    QStringLiteral("  WHERE (A.COD_EMPR = P.COD_EMPR) AND"),
    QStringLiteral("        (A.COD_EMPL = P.COD_EMPL) AND"),
    QStringLiteral("        (P.COD_EMPR = B.COD_EMPR) AND"),
    QStringLiteral("        (P.COD_EMPL = B.COD_EMPL) AND"),
    QStringLiteral("        (P.RMT_PLAN = B.RMT_PLAN) AND"),
    QStringLiteral("        (C.COD_EMPR = P.COD_EMPR) AND"),
    QStringLiteral("        (C.COD_CARG = P.COD_CARG) AND"),
    QStringLiteral("        (P.COD_EMPR = D.COD_EMPR) AND"),
    QStringLiteral("        (P.COD_CCOS = D.COD_CCOS) AND"),
    QStringLiteral("        (P.COD_EMPR = E.COD_EMPR) AND"),
    QStringLiteral("        (P.COD_ARBO = E.COD_ARBO) AND"),
    QStringLiteral("        (P.IDE_ARBO = E.IDE_ARBO) AND"),
    QStringLiteral("        (P.RMT_NIVE = E.RMT_ANIV) AND"),
    QStringLiteral("        (E.COD_EMPR = F.COD_EMPR) AND"),
    QStringLiteral("        (E.COD_ARBO = F.COD_ARBO) AND"),
    QStringLiteral("        (E.IDE_ARBO = F.IDE_ARBO) AND"),
    QStringLiteral("        (E.COD_NIVE = F.COD_NIVE) AND"),
    QStringLiteral("        (E.NUM_NIVE = F.NUM_NIVE) AND"),
    QStringLiteral("        (E.IDE_NIVE = F.IDE_NIVE) AND"),
    QStringLiteral("        (P.COD_EMPR= :PSMCOD_EMPR)"),
};

// The three date tests joined by OR pick contracts that overlap the period: begun in it, ended in
// it, or spanning it. For a period of 1 to 31 March, a contract from 10 February to 15 April
// passes only the third test. A null fec_venc makes the second and third tests untrue, so such a
// row comes in through fec_ingr alone. The joins are inner, so a contract without a matching
// ac_plant row is not listed.
const QStringList kLisContrSql = {
    QStringLiteral("Select B.cod_empr, B.cod_empl, B.nro_cont, a.nom_empl, a.ape_empl, "),
    QStringLiteral("B.tip_cont, B.cod_carg, c.nom_carg, B.cod_esca, B.cod_ccos, D.nom_ccos, "),
    QStringLiteral("B.cod_mdej, B.fec_cont, B.fec_ingr, B.fec_venc, B.rmt_nive, E.cod_nive,"),
    QStringLiteral(" F.nom_nive, B.RMT_PLAN, B.sue_basi, B.ind_sind, p.obs_erva, B.ind_acti "),
    QStringLiteral("From bi_emple A, nm_contr B, ac_plant P, bi_cargo C , gn_ccost D ,"),
    QStringLiteral(" gn_anive E, gn_nivel F Where (A.cod_empr = P.cod_empr) "),
    QStringLiteral("AND (A.cod_empl = P.cod_empl) AND (P.COD_EMPR = B.COD_EMPR) "),
    QStringLiteral("AND (P.COD_EMPL = B.COD_EMPL) AND (P.RMT_PLAN = B.RMT_PLAN) "),
    QStringLiteral("AND (B.cod_empr = C.cod_empr) AND (B.cod_carg = C.cod_carg) "),
    QStringLiteral("AND (B.cod_empr = D.cod_empr) AND (B.cod_ccos = D.cod_ccos) "),
    QStringLiteral("AND (B.cod_empr = E.cod_empr) AND (B.cod_arbo = E.cod_arbo)"),
    QStringLiteral("AND (B.ide_arbo = E.ide_arbo)  AND (B.rmt_nive = E.rmt_aniv) "),
    QStringLiteral("AND (E.cod_empr = F.cod_empr) AND (E.cod_arbo = F.cod_arbo) "),
    QStringLiteral("AND (E.ide_arbo = F.ide_arbo) AND (E.cod_nive = F.cod_nive) "),
    QStringLiteral("AND (E.num_nive = F.num_nive) AND (E.IDE_NIVE = F.IDE_NIVE) "),
    QStringLiteral("AND (((B.fec_ingr >= :PFEC_INIC) "),
    QStringLiteral("AND (B.fec_ingr <= :PFEC_FINA)) OR ((B.fec_venc >= :PFEC_INIC) "),
    QStringLiteral("AND (B.fec_venc <= :PFEC_FINA)) OR ((B.fec_ingr <= :PFEC_INIC) "),
    QStringLiteral("AND (B.fec_venc >= :PFEC_FINA))) AND (B.cod_empr= :PSMCOD_EMPR)"),
};

// Uses the same overlap test as kLisContrSql, but on the assignment's own dates, fec_inic and
// fec_fina. Joining nm_contr on nro_cont as well as on the employee ties an assignment to its own
// contract; without it, an employee with two contracts would show each assignment twice.
const QStringList kLisEncarSql = {
    QStringLiteral("Select B.cod_empr, enc.TIP_ENCA, enc.rmt_plan,  B.cod_empl, a.nom_empl, "),
    QStringLiteral("a.ape_empl, B.tip_cont, B.cod_carg, c.nom_carg, enc.cod_esca, enc.COD_EMRE, "),
    QStringLiteral("enc.COD_CARR, enc.RMT_PLAR, enc.fec_inic, enc.FEC_FINA, enc.IND_ESTA,"),
    QStringLiteral(" b.sue_basi, enc.SUE_BASR, B.rmt_nive, E.cod_nive, F.nom_nive,"),
    QStringLiteral(" B.ind_acti "),
    QStringLiteral(
        "From bi_emple A, nm_contr B, nm_encar enc, bi_cargo C , gn_ccost D , gn_anive E, gn_nivel F Where "
        "(A.cod_empr = B.cod_empr) AND (A.cod_empl = B.cod_empl ) AND (B.cod_empr = enc.cod_empr) AND (B.cod_empl = "
        "enc.cod_empl )  AND (B.nro_cont = enc.nro_cont )  AND (C.cod_empr = enc.cod_empr) AND (C.cod_carg = "
        "enc.cod_carg ) AND (B.cod_empr = D.cod_empr) AND (B.cod_ccos = D.cod_ccos) AND (B.cod_empr = E.cod_empr) "
        "AND (B.cod_arbo = E.cod_arbo) AND (B.ide_arbo = E.ide_arbo) AND (B.rmt_nive = E.rmt_aniv ) AND "
        "(E.cod_empr = F.cod_empr) AND (E.cod_arbo = F.cod_arbo) AND (E.ide_arbo = F.ide_arbo) AND (E.cod_nive = "
        "F.cod_nive) AND (E.num_nive = F.num_nive) AND (E.IDE_NIVE = F.IDE_NIVE ) AND (((enc.fec_inic >= "
        ":PFEC_INIC) AND (enc.fec_inic <= :PFEC_FINA)) OR ((enc.fec_fina >= :PFEC_INIC) AND (enc.fec_fina <= "
        ":PFEC_FINA)) OR ((enc.fec_inic <= :PFEC_INIC) AND (enc.fec_fina >= :PFEC_FINA))) AND (enc.cod_empr = "
        ":PSMCOD_EMPR)   "),
};

// The contract is joined on the replaced employee alone, so the rows multiply: two contracts and
// three assignments naming him give six rows. The calculated fields of QryLisEncar read the first
// row, whereas QryEmaReem itself receives all of them.
const QString kEmaReemSql = QStringLiteral(
    " select  enc.COD_EMRE, a.nom_empl, a.ape_empl, enc.cod_carr, c.nom_carg, enc.SUE_BASI, enc.SUE_BASR  from "
    "bi_emple A, nm_contr B, nm_encar enc, bi_cargo C  where  ( A.cod_empr = B.cod_empr AND   A.cod_empl = "
    "B.cod_empl ) AND   ( B.cod_empr = enc.cod_empr AND   B.cod_empl = enc.cod_emre ) AND    ( C.cod_empr = "
    "enc.cod_empr AND    C.cod_carg = enc.cod_carr ) AND  enc.cod_empr = :PCOD_EMPR AND  enc.cod_emre = :PCOD_EMRE ");

// The server's held look-ups of the staff rows take at most this many identifications in
// one request of their list forms.
constexpr qsizetype kEmployeesPerRequest = 10000;

// --- field declarations -------------------------------------------------------------

enum FieldFlag : unsigned {
    // The flags are single bits, joined with | in the declaration tables and tested one by one in
    // declareFields: Required | Hidden is 1 + 4 = 5. A new flag needs the next free bit, 1U << 3.
    NoFlags = 0,
    Required = 1U << 0,
    Key = 1U << 1,
    Hidden = 1U << 2,
};

// Tells a look-up field where its value comes from: keyFields names the field of the dataset being
// declared, lookupKeyFields its counterpart in the source, and resultField the column to show.
// DtfNmbTipCar, for instance, matches TIP_CARG with tip_carg in QryTipCarg and shows nom_tipc. The
// source pointer is copied into the table, so the source query must exist before the table is
// written.
struct LookupSource {
    ClientDataSet* dataSet = nullptr;
    const char* keyFields = nullptr;
    const char* lookupKeyFields = nullptr;
    const char* resultField = nullptr;
};

// One line of a declaration table. The last three members have defaults, so a plain data field
// stops after its label or flags, while a look-up or calculated field has to write NoFlags to
// reach the kind. The tables give a size to String fields and 0 to the other types.
struct FieldDeclaration {
    const char* name;
    FieldType type;
    int size;
    const char* label; // null: no label of its own
    unsigned flags = NoFlags;
    FieldKind kind = FieldKind::Data;
    LookupSource lookup = {};
};

// Adds the fields in table order. The texts pass through fromUtf8 because many labels hold
// accented letters, which a Latin-1 reading would garble.
void declareFields(ClientDataSet& dataSet, std::initializer_list<FieldDeclaration> declarations)
{
    for (const FieldDeclaration& declaration : declarations) {
        const QString name = QString::fromUtf8(declaration.name);
        // Only the look-up branch reads the lookup member; for data and calculated fields it keeps
        // its null pointers. A declaration with the kind Lookup must therefore fill in all four
        // parts of its source.
        Field& field = declaration.kind == FieldKind::Lookup
            ? dataSet.addLookupField(name, declaration.type, declaration.size, declaration.lookup.dataSet,
                                     QString::fromUtf8(declaration.lookup.keyFields),
                                     QString::fromUtf8(declaration.lookup.lookupKeyFields),
                                     QString::fromUtf8(declaration.lookup.resultField))
            : dataSet.addField(name, declaration.type, declaration.size, declaration.kind);
        if (declaration.label)
            field.setDisplayLabel(QString::fromUtf8(declaration.label));
        // The three properties are set for every field, whether or not its flag is given, so a
        // table line fully decides them. Visibility is the inverse of its flag, which lets NoFlags
        // mean an ordinary visible column.
        field.setRequired((declaration.flags & Required) != 0);
        field.setKey((declaration.flags & Key) != 0);
        field.setVisible((declaration.flags & Hidden) == 0);
    }
}

// The owner becomes the query's QObject parent, which deletes it. Being a direct child also
// matters for the connection: setRemoteServer finds the module's queries by walking its direct
// children.
SClientDataSet* newQuery(QObject* owner, const char* name, const char* provider)
{
    auto* query = new SClientDataSet(owner);
    query->setObjectName(QString::fromUtf8(name));
    query->setProviderName(QString::fromUtf8(provider));
    query->SetSAuditFields(true);
    query->setReadOnly(true);
    return query;
}

// The list form of a look-up that the server holds: its parameters but the identification,
// which the list of identifications PLSCOD_EMPL replaces; the server sends its columns.
SClientDataSet& listFormOf(SClientDataSet& single, const char* provider)
{
    // The new query gets the parent of the single one, so it too is a direct child of the module
    // and receives the remote server. The temporary byte array behind constData lives until the
    // end of this full expression, long enough for newQuery to build its own string from it.
    SClientDataSet& list =
        *newQuery(single.parent(), (single.objectName() + QStringLiteral("Lista")).toUtf8().constData(), provider);
    // Copies the parameters as they stand now, so the single query's createParam calls must have
    // run before. QryBusEmReem yields PFEC_INIC, PFEC_FINA and PSMCOD_EMPR, in that order, and the
    // list parameter follows them.
    for (int index = 0; index < single.params().count(); ++index) {
        const platform::Parameter& param = single.params()[index];
        if (param.name() != QStringLiteral("PFLCOD_EMPL"))
            list.params().createParam(param.type(), param.name());
    }
    // A memo, because the text grows long: 10000 identifications of ten digits with their commas
    // make 109999 characters.
    list.params().createParam(ParamType::Memo, QStringLiteral("PLSCOD_EMPL"));
    return list;
}

// The constructor calls this straight after SetSQL, whose text introduces the parameter names. The
// queries that have no text create their parameters, type included, with createParam instead.
void setParamTypes(ClientDataSet& query, std::initializer_list<std::pair<const char*, ParamType>> types)
{
    for (const auto& [name, type] : types)
        query.paramByName(QString::fromUtf8(name)).setType(type);
}

// --- look-up keys -------------------------------------------------------------------

// An employee of a company, as the look-ups of the report rows key him.
struct EmployeeKey {
    qint32 company = 0;
    double employee = 0;
    // The identification is compared exactly as a double, so 7 and 7.5 are two different
    // employees. The company takes part because the same identification may occur in several
    // companies.
    friend bool operator==(const EmployeeKey&, const EmployeeKey&) = default;
};

struct EmployeeKeyHash {
    // Mixes the same two members that equality compares, so equal keys share a hash. A member
    // added to EmployeeKey must be added here too if equal hashes are to stay rare among different
    // keys.
    std::size_t operator()(const EmployeeKey& key) const noexcept
    {
        return qHashMulti(0, key.company, key.employee);
    }
};

// The text of an identification inside an SQL list, when it has an exact one.
std::optional<QString> identificationLiteral(double employee)
{
    constexpr double exactLimit = 9007199254740992.0; // 2^53: every whole double below is exact
    // Fractions, infinities, NaN and values from 2^53 upwards get no text: their digits could name
    // a neighbouring number and so another employee. StaffLookup asks for such keys one at a time
    // with a float parameter.
    if (!std::isfinite(employee) || std::trunc(employee) != employee || std::fabs(employee) >= exactLimit)
        return std::nullopt;
    // The range check above makes the conversion to 64 bits exact. Formatting the integer and not
    // the double matters: QString::number on the double 12345678 uses six significant digits and
    // gives 1.23457e+07, which the list must not contain.
    return QString::number(static_cast<qint64>(employee));
}

// A report period: its first and last day, as date-times.
using Period = std::pair<double, double>;

// The fields a handler reads and writes, found by name once for each layout of the
// dataset's fields: the handlers run for every row, and a search by name compares the
// names one by one.
class HandlerFields {
public:
    explicit HandlerFields(QStringList names) : names_(std::move(names)) {}

    // The dataset's fields in the order of the names.
    const std::vector<Field*>& of(const ClientDataSet& dataSet)
    {
        // Both parts of the test are needed: another dataset has other Field objects even at an
        // equal version number, and a new version of the same dataset may have replaced the
        // objects behind the stored pointers.
        if (&dataSet != dataSet_ || dataSet.fieldsVersion() != version_) {
            fields_.clear();
            for (const QString& name : names_)
                fields_.push_back(&dataSet.fieldByName(name));
            // The dataset and version are recorded after the search. Should fieldByName throw
            // halfway, the old pair stays in place and the next call rebuilds the list rather than
            // returning a partial one.
            dataSet_ = &dataSet;
            version_ = dataSet.fieldsVersion();
        }
        // The reference is to the cache itself, so a later call that finds another layout changes
        // what the caller holds. The handlers fetch it anew on each run and don't keep it.
        return fields_;
    }

private:
    QStringList names_;
    const ClientDataSet* dataSet_ = nullptr;
    quint64 version_ = 0;
    std::vector<Field*> fields_;
};

// These values index the vector that HandlerFields::of returns, so their order must match
// kStaffFieldNames: StaffTemporaryReplacement is 2, and entry 2 there is COD_RTEM. The first three
// are read by the handler, the other five are written.
enum StaffField : std::size_t {
    StaffCompany,
    StaffEmployee,
    StaffTemporaryReplacement,
    TemporaryReplacementName,
    TemporaryReplacementSurname,
    ReplacementIdentification,
    ReplacementName,
    ReplacementSurname,
};
// Inserting, removing or moving a name here requires the same change in StaffField. The compiler
// can't notice a mismatch; the handler would simply read or write a different field.
const QStringList kStaffFieldNames = {
    QStringLiteral("COD_EMPR"),   QStringLiteral("COD_EMPL"),   QStringLiteral("COD_RTEM"),
    QStringLiteral("DtfNomRtem"), QStringLiteral("DtfApeRTem"), QStringLiteral("DtfIdEmRe"),
    QStringLiteral("DtfNomEmRe"), QStringLiteral("DtfApeEmRe"),
};

// Index values for kAssignmentFieldNames, under the same ordering rule as StaffField.
// AssignmentTypeName, for example, is 3 and reaches DtfNmbTipEnca. The first three are inputs, the
// last four calculated outputs.
enum AssignmentField : std::size_t {
    AssignmentCompany,
    AssignmentReplacedEmployee,
    AssignmentType,
    AssignmentTypeName,
    ReplacedEmployeeName,
    ReplacedEmployeeSurname,
    ReplacedPositionTitle,
};
const QStringList kAssignmentFieldNames = {
    QStringLiteral("cod_empr"),      QStringLiteral("COD_EMRE"),      QStringLiteral("TIP_ENCA"),
    QStringLiteral("DtfNmbTipEnca"), QStringLiteral("DtfNomEmaReem"), QStringLiteral("DtfApeEmaReem"),
    QStringLiteral("DtfNomCarEmaReem"),
};

// --- staff look-ups -----------------------------------------------------------------

using LookupRow = std::vector<Variant>; // the result columns of a look-up's first row
using Answers = std::unordered_map<EmployeeKey, std::optional<LookupRow>, EmployeeKeyHash>;

// Reads the answer of a list look-up for employees of a company: the looked-up
// identification in BUS_EMPL, then the result columns. The first row of an employee is
// his answer, as it is the one a look-up of that employee alone gives.
void storeFirstRows(ClientDataSet& many, qint32 company, const QStringList& resultFields, Answers& answers)
{
    // The answer is keyed by BUS_EMPL and not by a result column, because for replacements
    // COD_EMRE identifies the person who was found, not the one who was asked about.
    const Field& lookedUp = many.fieldByName(QStringLiteral("BUS_EMPL"));
    std::vector<const Field*> results;
    for (const QString& name : resultFields)
        results.push_back(&many.fieldByName(name));
    for (many.first(); !many.eof(); many.next()) {
        // The subscript either finds the empty entry that prefetch placed for a listed key or
        // creates one, as happens when a whole company is asked for. An entry with a value has met
        // its first row already: rows 7-A, 7-B, 9-C leave A for 7 and C for 9.
        std::optional<LookupRow>& answer = answers[EmployeeKey{company, lookedUp.asFloat()}];
        if (answer)
            continue;
        LookupRow row;
        for (const Field* field : results)
            row.push_back(field->value());
        // The values are copied out of the current row, so they outlast the move to the next row
        // and the closing of the dataset.
        answer = std::move(row);
    }
    // The same list query serves the next batch, which sets new parameters and opens it again; it
    // has to be closed by then.
    many.close();
}

// The company and, for a look-up within a period, the period of a look-up query.
void setLookupParams(ClientDataSet& query, qint32 company, const Period& period)
{
    // COD_EMPR is declared SmallInt in the staff listing, where the company comes from, so
    // narrowing to 16 bits keeps its value.
    query.paramByName(QStringLiteral("PSMCOD_EMPR")).setAsSmallInt(static_cast<qint16>(company));
    // The presence of PFEC_INIC tells the two look-ups apart: QryBusEmReem declares a period,
    // QryBusNomRtem doesn't. A query that declares PFEC_INIC must declare PFEC_FINA as well.
    if (platform::Parameter* first = query.params().findParam(QStringLiteral("PFEC_INIC"))) {
        first->setAsDate(period.first);
        query.paramByName(QStringLiteral("PFEC_FINA")).setAsDate(period.second);
    }
}

// What the list form of a look-up is asked for.
enum class Coverage {
    ListedKeys,   // the keys of the rows: few rows have one worth looking up
    WholeCompany, // every key of the company: few of the many keys have an answer
};

// One of the server's held look-ups (QryBusNomRtem, QryBusEmReem) for the rows of one
// opening of QryLisPlanta, within one period. The first row that asks looks up the rows
// of the opening at once, through the look-up's list form on the server, so that an
// opening costs one request whatever its size. A key the answer did not cover (one
// without an exact text, or the row of a filter that hid it at the first ask, unless its
// whole company was asked for) is looked up alone through the look-up's own query, which
// is then left on its answer.
class StaffLookup {
public:
    // The order of resultFields fixes the positions in a LookupRow, and the calculation handler
    // reads these by number. Both queries are held by reference and belong to the module.
    StaffLookup(SClientDataSet& single, SClientDataSet& list, QStringList resultFields, Coverage coverage)
        : single_(single), list_(list), resultFields_(std::move(resultFields)), coverage_(coverage)
    {
    }

    // Forgets the answers but keeps the period. The three members go together: a prefetched_ left
    // true over an empty map would send the remaining rows to the server one by one, and a company
    // left in wholeCompanies_ would make its employees look unanswered.
    void reset()
    {
        answers_.clear();
        wholeCompanies_.clear();
        prefetched_ = false;
    }

    // Null when the look-up finds nobody.
    const LookupRow* of(const ClientDataSet& staff, const Field& company, const Field& lookedUp, const Period& period)
    {
        // An answer holds for one period, so a change of dates between two rows starts afresh.
        // Temporary replacements are asked with {0, 0}, equal to the initial period_, and never
        // take this branch.
        if (period != period_) {
            reset();
            period_ = period;
        }
        if (!prefetched_) {
            // Prefetch enters its listed keys as having no answer before the server replies. If a
            // request then failed and the entries stayed, those employees would pass for ones
            // without a replacement.
            try {
                prefetch(staff, company, lookedUp);
            } catch (...) {
                reset(); // no half-filled answers: the next row asks again
                throw;
            }
            prefetched_ = true;
        }
        const EmployeeKey key{company.asInteger(), lookedUp.asFloat()};
        auto found = answers_.find(key);
        // An absent key of a company that was asked for as a whole means nobody was found, and
        // that is stored without a request. Other absent keys go to the server alone. Either
        // result is remembered, an empty one included, so a repeated key costs nothing. If
        // lookUpAlone throws, nothing is stored and a later row may ask again.
        if (found == answers_.end())
            found = answers_.emplace(key, wholeCompanies_.count(key.company) != 0 ? std::nullopt : lookUpAlone(key))
                        .first;
        // The pointer leads into the map. Later insertions don't move the entries of an
        // unordered_map, but reset destroys them, so callers should copy the values at once, as
        // the handler does.
        return found->second ? &*found->second : nullptr;
    }

private:
    std::optional<LookupRow> lookUpAlone(const EmployeeKey& key)
    {
        // Closing first makes the open below run with the new parameters and not keep the previous
        // key's rows. The identification travels as a float, so a fractional or very large one
        // needs no text form.
        single_.close();
        setLookupParams(single_, key.company, period_);
        single_.paramByName(QStringLiteral("PFLCOD_EMPL")).setAsFloat(key.employee);
        single_.open();
        if (single_.isEmpty())
            return std::nullopt;
        LookupRow row;
        for (const QString& name : resultFields_)
            row.push_back(single_.fieldByName(name).value());
        return row;
    }

    void prefetch(const ClientDataSet& staff, const Field& company, const Field& lookedUp)
    {
        // Grouped by company because a request carries one company code. Rows of two companies
        // therefore cost at least two requests.
        std::map<qint32, QStringList> literalsPerCompany;
        const int rows = staff.visibleRecordCount();
        for (int index = 0; index < rows; ++index) {
            // The two fields belong to the staff dataset and are read inside the callback, while
            // the record at this index is the one being read. Reading them outside it would not
            // give this record's values.
            staff.readRecord(index, [&] {
                const EmployeeKey key{company.asInteger(), lookedUp.asFloat()};
                // One "*" stands for the company in place of a list, and try_emplace keeps it
                // single however many rows the company has. The loop below then sends exactly one
                // request for that company.
                if (coverage_ == Coverage::WholeCompany) {
                    literalsPerCompany.try_emplace(key.company, QStringList{QStringLiteral("*")});
                    return;
                }
                // The answers double as the set of keys already listed: ten rows with the same
                // temporary replacement put his identification in the list once.
                if (answers_.count(key) != 0)
                    return;
                // A key without a text gets no entry at all. That is what makes the lookup in of()
                // miss it and ask for it alone; an empty entry here would settle it as nobody
                // found.
                if (const std::optional<QString> literal = identificationLiteral(key.employee)) {
                    answers_.emplace(key, std::nullopt); // unless the answer below names him
                    literalsPerCompany[key.company].append(*literal);
                }
            });
        }
        for (const auto& [code, literals] : literalsPerCompany) {
            // 25000 identifications go out as 10000, 10000 and 5000; mid shortens the last slice
            // by itself. An employee can't be split over two requests, since each is listed once.
            for (qsizetype start = 0; start < literals.size(); start += kEmployeesPerRequest) {
                setLookupParams(list_, code, period_);
                list_.paramByName(QStringLiteral("PLSCOD_EMPL"))
                    .setAsMemo(literals.mid(start, kEmployeesPerRequest).join(u','));
                list_.open();
                storeFirstRows(list_, code, resultFields_, answers_);
            }
            // Marked only after the request has been answered and stored. From then on, a missing
            // key of this company counts as having no answer.
            if (coverage_ == Coverage::WholeCompany)
                wholeCompanies_.insert(code);
        }
    }

    SClientDataSet& single_;
    SClientDataSet& list_;
    QStringList resultFields_;
    Coverage coverage_;
    Answers answers_;
    std::set<qint32> wholeCompanies_; // companies whose every key the answers cover
    bool prefetched_ = false;
    Period period_{0, 0};
};

// --- acting assignments -------------------------------------------------------------

QString actingAssignmentTypeName(const QString& code)
{
    // The texts are UTF-8 and some hold accented letters, so they are decoded with fromUtf8, while
    // the one-letter codes can be compared as Latin-1.
    static const std::pair<const char*, const char*> names[] = {
        {"D", "Diferencias de Cargos"},
        {"F", "Funciones/Comisión"},
        {"T", "Total"},
        {"C", "Comisión Cambio Sueldo"},
        {"P", "Porcentaje Cargo"},
        {"O", "Otros"},
        {"S", "Sin Separación de Funciones"},
        {"A", "Asignación de Funciones"},
    };
    for (const auto& [typeCode, name] : names) {
        // The comparison is exact and case-sensitive: "T" gives "Total", whereas "t", an empty
        // code or an unlisted one falls through to the single space below.
        if (code == QLatin1String(typeCode))
            return QString::fromUtf8(name);
    }
    return QStringLiteral(" ");
}

// The replaced employee of an acting-assignment row: its company and the identification
// rounded as the suite's Round does (half to even). Identifications beyond 32 bits keep
// the float parameter the query declares, so that they are still found.
EmployeeKey replacedEmployeeOf(const std::vector<Field*>& assignment)
{
    // nearbyint follows the current rounding mode, which by default takes 1000.5 to 1000 and
    // 1001.5 to 1002. Cache and parameters both use the rounded key, so they agree on the
    // employee.
    return EmployeeKey{assignment[AssignmentCompany]->asInteger(),
                       std::nearbyint(assignment[AssignmentReplacedEmployee]->asFloat())};
}

// Serves both the twin and QryEmaReem, so that the rows fetched by the one fit the parameters left
// on the other.
void setReplacedEmployeeParams(ClientDataSet& query, const EmployeeKey& key)
{
    query.paramByName(QStringLiteral("PCOD_EMPR")).setAsInteger(key.company);
    platform::Parameter& employee = query.paramByName(QStringLiteral("PCOD_EMRE"));
    // The key has been rounded already, so the cast inside this range is exact: 2147483647 goes as
    // an integer, 2147483648 as a float. Casting a double outside the range would be undefined
    // behaviour.
    if (key.employee >= std::numeric_limits<qint32>::min() && key.employee <= std::numeric_limits<qint32>::max())
        employee.setAsInteger(static_cast<qint32>(key.employee));
    else
        employee.setAsFloat(key.employee);
}

// The rows of QryEmaReem for each replaced employee asked during one opening of
// QryLisEncar, fetched once per employee through a twin of QryEmaReem, so that neither
// the calculated fields of other rows nor a move back to a known row ask the server
// again, and QryEmaReem itself stays on the current assignment.
class ReplacedEmployees {
public:
    ReplacedEmployees(const SClientDataSet& original, SClientDataSet& twin) : original_(original), twin_(twin) {}

    void reset() { packets_.clear(); }

    // The reference stays valid while other employees are added, because an unordered_map keeps
    // its entries in place, and ends with reset.
    const DataPacket& rowsOf(const EmployeeKey& key)
    {
        auto found = packets_.find(key);
        if (found != packets_.end())
            return found->second;
        // The twin is created without a text and receives QryEmaReem's here on the first fetch,
        // and again whenever that text has changed. This must precede the parameters, which are
        // looked up by the names in the text.
        if (twin_.commandText() != original_.commandText())
            twin_.setCommandText(original_.commandText());
        twin_.close();
        setReplacedEmployeeParams(twin_, key);
        twin_.open();
        // The packet is taken before the twin closes, as closing gives up the rows. A packet
        // without rows is stored as well, so an employee with no match is asked for once per
        // opening.
        DataPacket packet = twin_.data();
        twin_.close();
        return packets_.emplace(key, std::move(packet)).first->second;
    }

private:
    const SClientDataSet& original_;
    SClientDataSet& twin_;
    std::unordered_map<EmployeeKey, DataPacket, EmployeeKeyHash> packets_;
};

// A column of the first row of a packet; NULL when the packet has no rows.
Variant firstRowValue(const DataPacket& packet, const QString& column)
{
    // This test guards the cell access below: row 0 doesn't exist in an empty packet.
    if (packet.rowCount() == 0)
        return Variant::null();
    for (std::size_t index = 0; index < packet.fields.size(); ++index) {
        // Column names are compared without regard to case, so "nom_empl" also finds a column that
        // the server calls NOM_EMPL. A column that isn't in the packet gives NULL, just as an
        // empty packet does.
        if (packet.fields[index].name.compare(column, Qt::CaseInsensitive) == 0)
            return packet.cell(0, index);
    }
    return Variant::null();
}

} // namespace

// --- the data module ----------------------------------------------------------------

struct TDtmPsLista::Private {
    // Makes the three helper queries: the list forms of both staff look-ups and the twin of
    // QryEmaReem. The lists of result fields set the positions used in QryLisPlantaCalcFields:
    // name and surname at 0 and 1 for temporary replacements; identification, name and surname at
    // 0, 1 and 2 for replacements.
    explicit Private(TDtmPsLista& module)
        : temporaryReplacements(*module.QryBusNomRtem, listFormOf(*module.QryBusNomRtem, "DtsPBusNomRtemLista"),
                                {QStringLiteral("nom_empl"), QStringLiteral("ape_empl")}, Coverage::ListedKeys),
          replacements(*module.QryBusEmReem, listFormOf(*module.QryBusEmReem, "DtsPBusEmpReemLista"),
                       {QStringLiteral("COD_EMRE"), QStringLiteral("nom_empl"), QStringLiteral("ape_empl")},
                       Coverage::WholeCompany),
          replacedEmployees(*module.QryEmaReem, *newQuery(&module, "ReplacedEmployeeLookup", "DtsPEmaReem"))
    {
    }

    // Both look-ups are emptied together, since which of them is in use depends on the report kind
    // and that may differ at the next opening.
    void resetStaffLookups()
    {
        temporaryReplacements.reset();
        replacements.reset();
    }

    HandlerFields staffFields{kStaffFieldNames};
    HandlerFields assignmentFields{kAssignmentFieldNames};
    StaffLookup temporaryReplacements;
    StaffLookup replacements;
    ReplacedEmployees replacedEmployees;
};

TDtmPsLista::TDtmPsLista(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DtmPsLista"));

    // All the queries are created before any fields are declared, because the tables below copy
    // pointers to the look-up sources. QryLisPlanta, for one, refers to QryCodEsca, QryTipCarg and
    // QryNivCargo.
    QryLisPlanta = newQuery(this, "QryLisPlanta", "DtsPLisPlanta");
    QryEmaReem = newQuery(this, "QryEmaReem", "DtsPEmaReem");
    QryRepGnEmpre = newQuery(this, "QryRepGnEmpre", "DtsPRepGnEmpre");
    QryCodEsca = newQuery(this, "QryCodEsca", "DtsPCodEsca");
    QryTipCarg = newQuery(this, "QryTipCarg", "DtsPTipCarg");
    QryNivCargo = newQuery(this, "QryNivCargo", "DtsPNivCargo");
    QryMotDeja = newQuery(this, "QryMotDeja", "DtsPMotDeja");
    QryBusNomRtem = newQuery(this, "QryBusNomRtem", "DtsPBusNomRtem");
    QryBusEmReem = newQuery(this, "QryBusEmReem", "DtsPBusEmpReem");
    QryLisEncar = newQuery(this, "QryLisEncar", "DtsPLisEncar");
    DsLisEncar = new SDataSource(this);
    DsLisEncar->setObjectName(QStringLiteral("DsLisEncar"));
    DsLisContr = new SDataSource(this);
    DsLisContr->setObjectName(QStringLiteral("DsLisContr"));
    QryLisContr = newQuery(this, "QryLisContr", "DtsPLisContr");

    using enum FieldType;
    constexpr FieldKind Calculated = FieldKind::Calculated;
    constexpr FieldKind Lookup = FieldKind::Lookup;

    QryLisPlanta->SetSQL(kLisPlantaSql);
    setParamTypes(*QryLisPlanta, {{"PSMCOD_EMPR", ParamType::SmallInt}});
    // COD_NCAR is the query's alias for the position's level, which would otherwise share the name
    // COD_NIVE with the level of the department; DtfNmbNivCarg looks up by it. The five calculated
    // fields at the end are absent from the SQL and are written by QryLisPlantaCalcFields.
    declareFields(*QryLisPlanta,
                  {
                      {"IND_ACTI", String, 1, "Indicador de Actividad"},
                      {"COD_EMPR", SmallInt, 0, "Cod.Empresa", Required | Hidden},
                      {"RMT_PLAN", Integer, 0, "Id. Planta", Required},
                      {"COD_EMPL", Float, 0, "Identificación", Required | Key},
                      {"NOM_EMPL", String, 25, "Nombres"},
                      {"APE_EMPL", String, 40, "Apellidos", Required},
                      {"COD_CARG", String, 6, "Cód. Cargo"},
                      {"NOM_CARG", String, 40, "Nombre Cargo", Required},
                      {"COD_ESCA", String, 5, "Estado del Cargo"},
                      {"TIP_CARG", String, 3, "Tipo Cargo"},
                      {"COD_NCAR", String, 2, "Cód. Nivel Cargo"},
                      {"COD_CCOS", SmallInt, 0, "Centro de Costos"},
                      {"NOM_CCOS", String, 90, "Nombre Centro de Costos", Required},
                      {"RMT_NIVE", Integer, 0, "Dependencia"},
                      {"COD_NIVE", SmallInt, 0, "Cód. Nivel Dependencia", Required},
                      {"NOM_NIVE", String, 90, "Nombre Dependencia", Required},
                      {"FUN_CARG", Memo, 0, "Funciones de Cargo"},
                      {"OBS_ERVA", String, 120, "Observaciones"},
                      {"COD_RTEM", Float, 0, "Identificación Reemplazo Temporal"},
                      {"SEX_EMPL", String, 1, "Sexo"},
                      {"FEC_INGR", DateTime, 0, "Fecha de Ingreso "},
                      {"DtfNmbEsca", String, 40, "Nombre Estado Cargo", NoFlags, Lookup,
                       {QryCodEsca, "COD_ESCA", "cod_esca", "nom_esca"}},
                      {"DtfNmbTipCar", String, 40, "Tipo de Cargo", NoFlags, Lookup,
                       {QryTipCarg, "TIP_CARG", "tip_carg", "nom_tipc"}},
                      {"DtfNmbNivCarg", String, 40, "Nombre Nivel del Cargo", NoFlags, Lookup,
                       {QryNivCargo, "COD_NCAR", "cod_nive", "nom_nive"}},
                      {"DtfNomRtem", String, 40, "Nombre de Temporal", NoFlags, Calculated},
                      {"DtfApeRTem", String, 40, "Apellidos de Temporal", NoFlags, Calculated},
                      {"DtfNomEmRe", String, 40, "Nombre de Reemplazo", NoFlags, Calculated},
                      {"DtfApeEmRe", String, 40, "Apellido de Reemplazo", NoFlags, Calculated},
                      {"DtfIdEmRe", Float, 0, "Identificacion de Reemplazo", NoFlags, Calculated},
                  });
    QryLisPlanta->fieldByName(QStringLiteral("APE_EMPL")).setDisplayWidth(40);
    QryLisPlanta->fieldByName(QStringLiteral("TIP_CARG")).setDisplayWidth(3);

    // ReplacedEmployees compares its twin's text with this one before each fetch, so a change made
    // here also reaches the cached rows of later openings.
    QryEmaReem->SetSQL({kEmaReemSql});
    setParamTypes(*QryEmaReem, {{"PCOD_EMPR", ParamType::SmallInt}, {"PCOD_EMRE", ParamType::Float}});
    declareFields(*QryEmaReem, {
                                   {"COD_EMRE", Float, 0, nullptr, Required},
                                   {"nom_empl", String, 25, nullptr},
                                   {"ape_empl", String, 40, nullptr, Required},
                                   {"cod_carr", String, 6, nullptr},
                                   {"nom_carg", String, 40, nullptr, Required},
                                   {"SUE_BASI", Float, 0, nullptr, Required},
                                   {"SUE_BASR", Float, 0, nullptr, Required},
                               });

    // The company parameter is called P_COD_EMPR here, not PSMCOD_EMPR as in the code tables
    // below, so code that sets the company by name has to distinguish them.
    QryRepGnEmpre->SetSQL({QStringLiteral("SELECT NOM_EMPR, NIT_EMPR, BMP_REPO FROM GN_EMPRE WHERE (COD_EMPR = :P_COD_EMPR)")});
    setParamTypes(*QryRepGnEmpre, {{"P_COD_EMPR", ParamType::SmallInt}});
    declareFields(*QryRepGnEmpre, {
                                      {"NOM_EMPR", String, 80, nullptr, Required},
                                      {"NIT_EMPR", Float, 0, nullptr, Required},
                                      {"BMP_REPO", Blob, 0, nullptr},
                                  });

    // Source of the position-state name in all three listings. The text restricts it to one
    // company, so a listing of another company would be matched against the wrong set of codes;
    // its parameter must agree with the listing's.
    QryCodEsca->SetSQL({QStringLiteral("SELECT cod_esca, nom_esca    FROM nm_escar WHERE cod_empr = :PSMCOD_EMPR ")});
    setParamTypes(*QryCodEsca, {{"PSMCOD_EMPR", ParamType::SmallInt}});
    declareFields(*QryCodEsca, {
                                   {"cod_esca", String, 5, nullptr, Required | Key},
                                   {"nom_esca", String, 40, nullptr},
                               });

    QryTipCarg->SetSQL({QStringLiteral("select tip_carg, nom_tipc from ac_tipca where cod_empr = :PSMCOD_EMPR")});
    setParamTypes(*QryTipCarg, {{"PSMCOD_EMPR", ParamType::SmallInt}});
    declareFields(*QryTipCarg, {
                                   {"tip_carg", String, 3, nullptr, Required | Key},
                                   {"nom_tipc", String, 50, nullptr, Required},
                               });

    QryNivCargo->SetSQL({QStringLiteral("select cod_nive, nom_nive  from ac_nivel  where cod_empr = :PSMCOD_EMPR ")});
    setParamTypes(*QryNivCargo, {{"PSMCOD_EMPR", ParamType::SmallInt}});
    declareFields(*QryNivCargo, {
                                    {"cod_nive", String, 2, nullptr, Required | Key},
                                    {"nom_nive", String, 40, nullptr},
                                });

    QryMotDeja->SetSQL({QStringLiteral("select cod_mdej, nom_mdej  from nm_mdeja   where cod_empr = :PSMCOD_EMPR  ")});
    setParamTypes(*QryMotDeja, {{"PSMCOD_EMPR", ParamType::SmallInt}});
    declareFields(*QryMotDeja, {
                                   {"cod_mdej", String, 5, nullptr, Required},
                                   {"nom_mdej", String, 40, nullptr},
                               });

    // The two per-row look-ups run the server's own queries: no command text, the
    // parameters declared in the order the server expects them.
    QryBusNomRtem->params().createParam(ParamType::SmallInt, QStringLiteral("PSMCOD_EMPR"));
    // listFormOf recognises the identification parameter by this exact name and leaves it out of
    // the list form. Under another name it would be copied along and never be given a value there.
    QryBusNomRtem->params().createParam(ParamType::Float, QStringLiteral("PFLCOD_EMPL"));
    declareFields(*QryBusNomRtem, {
                                      {"cod_empl", Float, 0, nullptr, Required | Key},
                                      {"nom_empl", String, 25, nullptr},
                                      {"ape_empl", String, 40, nullptr, Required},
                                  });
    // These two dates distinguish this look-up from QryBusNomRtem: setLookupParams fills in a
    // period when it finds PFEC_INIC, and listFormOf carries both over to the list form.
    QryBusEmReem->params().createParam(ParamType::Date, QStringLiteral("PFEC_INIC"));
    QryBusEmReem->params().createParam(ParamType::Date, QStringLiteral("PFEC_FINA"));
    QryBusEmReem->params().createParam(ParamType::SmallInt, QStringLiteral("PSMCOD_EMPR"));
    QryBusEmReem->params().createParam(ParamType::Float, QStringLiteral("PFLCOD_EMPL"));
    declareFields(*QryBusEmReem, {
                                     {"COD_EMRE", Float, 0, nullptr, Required | Key},
                                     {"nom_empl", String, 25, nullptr},
                                     {"ape_empl", String, 40, nullptr, Required},
                                 });

    QryLisEncar->SetSQL(kLisEncarSql);
    setParamTypes(*QryLisEncar, {{"PFEC_INIC", ParamType::Date},
                                 {"PFEC_FINA", ParamType::Date},
                                 {"PSMCOD_EMPR", ParamType::SmallInt}});
    // COD_EMRE and cod_empr form the key by which the replaced employee is fetched, and TIP_ENCA
    // gives the type name. The four calculated fields take the results in QryLisEncarCalcFields;
    // the state name is a look-up and needs no handler.
    declareFields(*QryLisEncar,
                  {
                      {"cod_empr", SmallInt, 0, "Empresa", Required | Key},
                      {"TIP_ENCA", String, 1, "Codigo de Tipo Encargo ", Required},
                      {"rmt_plan", Integer, 0, "Id Planta", Required},
                      {"cod_empl", Float, 0, "Identificación", Required | Key},
                      {"nom_empl", String, 25, "Nombres "},
                      {"ape_empl", String, 40, "Apellidos ", Required},
                      {"tip_cont", String, 1, "Tipo de Contrato"},
                      {"cod_carg", String, 6, "Código de Cargo "},
                      {"nom_carg", String, 40, "Nombre Cargo", Required},
                      {"cod_esca", String, 5, "Código Estado Cargo"},
                      {"COD_EMRE", Float, 0, "Código Empleado Reemplazo", Required},
                      {"COD_CARR", String, 6, "Código Cargo a Reemplazar"},
                      {"RMT_PLAR", Integer, 0, "Id Planta Reemplazo", Required},
                      {"fec_inic", DateTime, 0, "Fecha Inicial", Required},
                      {"FEC_FINA", DateTime, 0, "Fecha Final ", Required},
                      {"IND_ESTA", String, 1, "Indicador de Estado", Required},
                      {"sue_basi", Float, 0, "Sueldo básico del Empleado"},
                      {"SUE_BASR", Float, 0, "Sueldo básico del Reemplazo", Required},
                      {"rmt_nive", Integer, 0, "Secuencial Dependencia"},
                      {"cod_nive", SmallInt, 0, "Código Dependencia", Required},
                      {"nom_nive", String, 90, "Nombre Dependencia", Required},
                      {"ind_acti", String, 1, "Indicador de Actividad"},
                      {"DtfNomEmaReem", String, 20, "Nombre Empleado a Reemplazar", NoFlags, Calculated},
                      {"DtfApeEmaReem", String, 20, "Apellidos Empleado a Reemplazar", NoFlags, Calculated},
                      {"DtfNomCarEmaReem", String, 20, "Nombre Cargo a Reemplazar", NoFlags, Calculated},
                      {"DtfNmbTipEnca", String, 40, "Tipo de Encargo", NoFlags, Calculated},
                      {"DtfNmbCodEsca", String, 40, "Nombre Estado del Cargo", NoFlags, Lookup,
                       {QryCodEsca, "cod_esca", "cod_esca", "nom_esca"}},
                  });

    QryLisContr->SetSQL(kLisContrSql);
    setParamTypes(*QryLisContr, {{"PFEC_INIC", ParamType::Date},
                                 {"PFEC_FINA", ParamType::Date},
                                 {"PSMCOD_EMPR", ParamType::SmallInt}});
    // This listing has look-up fields but no calculated ones, which is why no handler is attached
    // to it below. Both look-ups work on codes, so QryCodEsca and QryMotDeja supply the names.
    declareFields(*QryLisContr,
                  {
                      {"cod_empr", SmallInt, 0, "Empresa", Required | Key | Hidden},
                      {"cod_empl", Float, 0, "Identificación", Required | Key},
                      {"nro_cont", String, 12, "Nro.Contrato", Required},
                      {"nom_empl", String, 25, "Nombres"},
                      {"ape_empl", String, 40, "Apellidos", Required},
                      {"tip_cont", String, 1, "Tipo Contrato"},
                      {"cod_carg", String, 6, "Cod Cargo"},
                      {"nom_carg", String, 40, "Nombre Cargo", Required},
                      {"cod_esca", String, 5, "Codigo Estado Cargo"},
                      {"cod_ccos", SmallInt, 0, "Codigo Centro Costo"},
                      {"nom_ccos", String, 90, "Nombre Centro Costo", Required},
                      {"cod_mdej", String, 5, "Codigo Motivo Dejación"},
                      {"fec_cont", DateTime, 0, "Fecha Contrato"},
                      {"fec_ingr", DateTime, 0, "Fecha Ingreso"},
                      {"fec_venc", DateTime, 0, "Fecha vencimiento"},
                      {"rmt_nive", Integer, 0, "Secuencial Dependencia"},
                      {"cod_nive", SmallInt, 0, "Codigo Dependencia", Required},
                      {"nom_nive", String, 90, "Nombre Dependencia", Required},
                      {"RMT_PLAN", Integer, 0, "Id Planta"},
                      {"sue_basi", Float, 0, "Sueldo Básico"},
                      {"ind_sind", String, 1, "Indicador Sindicalizado"},
                      {"obs_erva", String, 120, "Observaciones "},
                      {"ind_acti", String, 1, "Indicador de Actividad"},
                      {"DtfNmbCodEsca", String, 40, "Nombre Estado Cargo", NoFlags, Lookup,
                       {QryCodEsca, "cod_esca", "cod_esca", "nom_esca"}},
                      {"DtfNmbMotDeja", String, 40, "Nombre Motivo Dejación", NoFlags, Lookup,
                       {QryMotDeja, "cod_mdej", "cod_mdej", "nom_mdej"}},
                  });
    Field& basicSalary = QryLisContr->fieldByName(QStringLiteral("sue_basi"));
    // The display picture groups the digits and the edit picture doesn't, so the text being edited
    // holds no separators; both allow up to four decimals.
    basicSalary.setDisplayFormat(QStringLiteral("#,.####"));
    basicSalary.setEditFormat(QStringLiteral("0.####"));

    DsLisEncar->setDataSet(QryLisEncar);
    DsLisContr->setDataSet(QryLisContr);

    // Has to come after the parameter declarations, which listFormOf copies, and before the
    // handlers below, which use d without testing it.
    d = std::make_unique<Private>(*this);

    QryLisPlanta->onCalcFields = [this](ClientDataSet& dataSet) { QryLisPlantaCalcFields(dataSet); };
    // The staff look-ups answer for the rows of one opening.
    QryLisPlanta->beforeOpen = [this](ClientDataSet&) { d->resetStaffLookups(); };
    // Emptied at closing as well as before opening: the first frees the rows, the second also
    // discards answers collected since, so that a reopened listing asks the server for current
    // data.
    QryLisPlanta->afterClose = [this](ClientDataSet&) { d->resetStaffLookups(); };
    QryLisEncar->onCalcFields = [this](ClientDataSet& dataSet) { QryLisEncarCalcFields(dataSet); };
    QryLisEncar->afterScroll = [this](ClientDataSet& dataSet) { QryLisEncarAfterScroll(dataSet); };
    // The calculated fields may run as soon as the rows arrive, so the packets of the previous
    // opening must be gone before this one starts.
    QryLisEncar->beforeOpen = [this](ClientDataSet&) { d->replacedEmployees.reset(); };
    QryLisEncar->afterClose = [this](ClientDataSet&) { d->replacedEmployees.reset(); };

    createReports();
}

// Defined here and not in the header because deleting Private needs its complete type, which
// exists in this file alone.
TDtmPsLista::~TDtmPsLista() = default;

void TDtmPsLista::setRemoteServer(const std::shared_ptr<platform::AppServer>& server)
{
    // The helper queries made by Private are direct children too and so get the server along with
    // the public ones. A query given another parent would be missed and would have to be connected
    // separately.
    for (ClientDataSet* query : findChildren<ClientDataSet*>(Qt::FindDirectChildrenOnly))
        query->setRemoteServer(server);
}

void TDtmPsLista::setReportSelection(const ReportSelection* selection)
{
    // Only the pointer is kept, so the selection must outlive its use here or be replaced with
    // null. With null the staff listing behaves as report kind 0.
    selection_ = selection;
}

void TDtmPsLista::QryLisPlantaCalcFields(ClientDataSet& DataSet)
{
    const std::vector<Field*>& fields = d->staffFields.of(DataSet);
    const int reportKind = selection_ ? selection_->reportKindIndex() : 0;
    // The report kind decides which look-up runs, so an opening pays for one of them at most: kind
    // 0 fills the temporary replacement, kind 1 the replacement within the selected period. Other
    // kinds ask nothing and leave the five calculated fields unwritten.
    if (reportKind == 0) {
        if (const LookupRow* names = d->temporaryReplacements.of(DataSet, *fields[StaffCompany],
                                                                 *fields[StaffTemporaryReplacement], Period{0, 0})) {
            fields[TemporaryReplacementName]->setValue((*names)[0]);
            fields[TemporaryReplacementSurname]->setValue((*names)[1]);
        }
    } else if (reportKind == 1) {
        const Period period = selection_ ? Period{selection_->periodStart(), selection_->periodEnd()} : Period{0, 0};
        // Here the key is the row's own employee, where the branch above uses the identification
        // in COD_RTEM. When nobody is found the pointer is null and the three fields stay
        // unwritten.
        if (const LookupRow* replacement =
                d->replacements.of(DataSet, *fields[StaffCompany], *fields[StaffEmployee], period)) {
            fields[ReplacementIdentification]->setValue((*replacement)[0]);
            fields[ReplacementName]->setValue((*replacement)[1]);
            fields[ReplacementSurname]->setValue((*replacement)[2]);
        }
    }
}

void TDtmPsLista::QryLisEncarAfterScroll(ClientDataSet& DataSet)
{
    const EmployeeKey replaced = replacedEmployeeOf(d->assignmentFields.of(DataSet));
    // Fetched before QryEmaReem is closed, so a failed request leaves its earlier rows in place.
    // If the row's calculated fields have run already, the packet is in the cache and moving to
    // the row costs no request.
    const DataPacket& rows = d->replacedEmployees.rowsOf(replaced);
    QryEmaReem->close();
    // setData supplies the rows without a request; setting the parameters too keeps them in step
    // with those rows, so that opening QryEmaReem again would ask for the same employee.
    setReplacedEmployeeParams(*QryEmaReem, replaced);
    QryEmaReem->setData(rows);
}

void TDtmPsLista::QryLisEncarCalcFields(ClientDataSet& DataSet)
{
    const std::vector<Field*>& fields = d->assignmentFields.of(DataSet);
    fields[AssignmentTypeName]->setValue(actingAssignmentTypeName(fields[AssignmentType]->asString()));
    // The fields are 20 characters wide: setting them cuts longer names and titles.
    const DataPacket& rows = d->replacedEmployees.rowsOf(replacedEmployeeOf(fields));
    // The three values come from the first row of the cached packet. Without rows they are set to
    // NULL explicitly, so nothing from another row can remain in them.
    fields[ReplacedEmployeeName]->setValue(firstRowValue(rows, QStringLiteral("nom_empl")));
    fields[ReplacedEmployeeSurname]->setValue(firstRowValue(rows, QStringLiteral("ape_empl")));
    fields[ReplacedPositionTitle]->setValue(firstRowValue(rows, QStringLiteral("nom_carg")));
}
