#pragma once
// The texts of query by example, apart from any widget or dataset: what the base command
// text says about its tables and columns, the criteria text built from the rows of the
// criteria grid, and the join-mode statement built from the additional filters. Every
// character of these texts reaches the server, so each is built here and checked alone.

#include <QChar>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <vector>

// One field offered to the query-by-example dialog.
struct TArCampos {
    QString lStNombCampo; // the column as written into SQL
    QString lStDescCampo; // the field's display label
    QString lStTipoCampo; // "S" text, "D" date or date-time, "I" anything else
    QString lStValoCampo; // the criterion last accepted for the field
    // The field holds numbers only (an "I" row may also be a memo or a time): the values
    // its criterion compares with must read as numbers.
    bool numeric = false;
};

namespace qbe {

// ---------------------------------------------------------------------------------
// The base command text.

struct BaseTextAnalysis {
    // The last word of the first FROM item: the alias when one is given, else the table.
    QString mainTable;
    bool hasAlias = false;
    // The FROM part names more than one table.
    bool join = false;
    bool mentionsBiEmple = false;
    bool mentionsNmContr = false;
    // The last word of every select-list item (E.NOM_EMPL AS NOMBRE gives NOMBRE), in
    // select-list order; items holding DISTINCT are left out.
    QStringList selectItems;
};

// Only NUL, LF, CR and blank separate words; a tab belongs to the word it is in.
BaseTextAnalysis analyseBaseText(const QString& commandText);

// ---------------------------------------------------------------------------------
// The criteria text.

struct CriteriaOptions {
    // The text must open the WHERE clause itself (the query has none before it).
    bool opensWhere = false;
    // Put in front of every column name that holds no "." (see criteriaQualifier).
    QString qualifier;
    // What a date row shows before anything is typed; a criterion equal to it is none.
    QString datePlaceholder;
    // The format picked dates are written with (see holdsDateFormatLetters).
    QString dateFormat = QStringLiteral("dd/mm/yyyy");
};

// The text, blanks around it aside, is a date written with format (the letters d, dd,
// m, mm, mmm, mmmm, yy and yyyy, in any case, quoted text as the text it shows and any
// other character as it is).
bool readsAsDate(const QString& text, const QString& format);

// A date criterion that still shows the letters of a date format (dd/mm/yyyy, yyyymmdd,
// or such a word half typed over): a word made of two or more of the letters Y, M and D,
// in any case. A date written with dateFormat never does, whatever month name it shows.
bool holdsDateFormatLetters(const QString& criterion, const QString& dateFormat);

// tableName + "." when a main table name or alias is given and some field's column
// holds COD_EMPL (the queries that join the employee tables); else empty. A list of
// tables (a name holding ",") qualifies nothing.
QString criteriaQualifier(const QString& tableName, const std::vector<TArCampos>& fields);

// Why the row's criterion cannot go into the statement, in Spanish; empty when it can.
// A criterion written unquoted (an expression, an operator, NULL) must be one or more
// whole parenthesised groups, with no unfinished quote, comment or ";": otherwise it
// could close its condition's group early and OR its way past the company condition.
// Outside an expression, a numeric row's values must read as numbers (a word would be
// taken for a column the table does not have), and a text row's criterion must not start
// with a comparison (it is a pattern, and "= abc" would look for that text itself).
QString criterionRefusal(const TArCampos& row, const CriteriaOptions& options);

// The conditions of the rows (each row's criterion in lStValoCampo) followed by the
// ordering; each ordering entry is a column name + " - ASC" or " - DESC". Every
// condition is one parenthesised group, so that it is ANDed whole to what comes before.
// A row with a criterionRefusal raises platform::Exception with that text.
QString criteriaText(const std::vector<TArCampos>& rows, const QStringList& ordering, const CriteriaOptions& options);

// ---------------------------------------------------------------------------------
// The additional filters of join mode.

// The 28 filter values, by the names the component declares them with, in the order
// join mode writes them: the 20 contract columns, then the 8 employee columns.
enum FiltroAdicional : std::size_t {
    FCodCarg, FCodCcos, FCodCenp, FCodArea, FCodGpro, FCodTnom, FTipCont, FTipSala, FForPago, FCodArbo,
    FIdeArbo, FCodNiv1, FCodNiv2, FCodNiv3, FCodNiv4, FCodNiv5, FCodNiv6, FCodNiv7, FRmtNive, FFecCont,
    FNomEmpl, FApeEmpl, FTipDocu, FCodInte, FSexEmpl, FNaciona, FFecNaci, FEstCivi,
    FiltrosAdicionalesCount
};
inline constexpr std::size_t contractFilterCount = FNomEmpl;

using AdditionalFilterValues = std::array<QString, FiltrosAdicionalesCount>;

enum class FilterMatch {
    Like,             // compared upper-cased with LIKE, the value quoted
    QuotedWhenDigits, // a value that starts with a digit is a date text: quoted
    AsWritten,        // a value that starts with a digit is a number: written as is
};

struct AdditionalFilter {
    QString column;
    QString table;
    // The row label of the dialog grid that edits the value.
    QString label;
    FilterMatch match;
};

const std::array<AdditionalFilter, FiltrosAdicionalesCount>& additionalFilters();

// Appends the filter's condition on value to conditions; an empty value appends nothing,
// and so does an unquoted value that holds a statement word (SELECT, DROP, ...). An
// unquoted value that is no whole group (see criterionRefusal) raises platform::Exception.
void AgregarCondicion(QString& conditions, const AdditionalFilter& filter, const QString& value);

struct JoinQueryRequest {
    QString baseText = {};
    // The main table name or its alias.
    QString mainTable = {};
    QString companyCode = {};
    int tag = 0;
    bool contractFilters = false;
    bool employeeFilters = false;
    AdditionalFilterValues values = {};
    // The employee-status letters A, I, P, J, B.
    QString statusLetters = {};
    // The dataset's rows are contracts (a NRO_CONT column is offered), not employees.
    bool contractLevel = false;
    bool datasetHasCompanyColumn = false;
};

// The join-mode statement. It is built for a base text "SELECT list FROM table [alias]"
// with no clause after the FROM part, Tag 0 and a company code: the contracts and
// employee tables are added to that FROM part and every condition is ANDed to the
// company condition. A base text with a WHERE, GROUP BY, HAVING, ORDER BY or UNION of
// its own (which a Tag other than 0 also announces), no company code or no known main
// table would make a statement with clauses out of place, so the constructor refuses
// those with platform::Exception instead of sending it.
class JoinQuery {
public:
    explicit JoinQuery(const JoinQueryRequest& request);

    // The statement without the criteria: what the query's parameters are set against.
    const QString& selectText() const { return select_; }
    // The statement with the criteria text; commandText is selectText as the dataset
    // holds it once assigned.
    QString withCriteria(const QString& commandText, const QString& criteria) const;

private:
    QString mainTable_;
    QString fromPart_;
    QString companyPrefix_;
    bool contractLevel_ = false;
    QString select_;
};

} // namespace qbe
