// The criteria text of query by example, built from generated rows of the criteria grid.
// Invariants: criteriaText refuses exactly when a row's criterionRefusal says why, with
// that text; what it accepts is, as the server's tokenizer reads it, a chain of
// "where"/"and" conditions that are each one whole parenthesised group, then the ordering;
// and a date written with the dialog's format reads as a date and never as format letters.

#include "FuzzSupport.h"

#include "dialect/SqlTokenizer.h"
#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "qbe/QbeCriteria.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>
#include <vector>

namespace {

using server::dialect::Token;
using server::dialect::TokenKind;

// The columns and formats come from the dialog's own field list and settings, not from
// what the user types: they are picked, the criteria are generated.
const std::array<const char*, 6> columns = {"COD_EMPL", "NOM_EMPL", "E.FEC_INGR", "FEC_NACI", "SAL_BASI", "NRO_CONT"};
const std::array<const char*, 4> types = {"S", "D", "I", "N"};
const std::array<const char*, 7> dateFormats = {"dd/mm/yyyy", "d/m/yy",      "yyyy-mm-dd", "dd-mmm-yyyy",
                                                "mmmm d yyyy", "yyyymmdd", "m/d/yyyy"};

QString text(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

template <std::size_t N>
QString pick(FuzzedDataProvider& input, const std::array<const char*, N>& choices)
{
    return QString::fromUtf8(input.PickValueInArray(choices));
}

// The index just past the parenthesis that closes the one at start.
std::size_t groupEnd(const std::vector<Token>& tokens, std::size_t start, const QString& criteria)
{
    int depth = 0;
    for (std::size_t at = start; at < tokens.size(); ++at) {
        if (tokens[at].kind == TokenKind::LParen)
            ++depth;
        else if (tokens[at].kind == TokenKind::RParen && --depth == 0)
            return at + 1;
    }
    fuzz::check(false, "a condition leaves its parenthesis open", criteria);
    return tokens.size();
}

void checkShape(const QString& criteria)
{
    std::vector<Token> tokens;
    try {
        tokens = server::dialect::tokenize(criteria);
    } catch (const platform::EDatabaseError&) {
        return; // the server refuses the statement as a whole
    }
    std::size_t at = 0;
    while (at < tokens.size() && (tokens[at].isWord(u"WHERE") || tokens[at].isWord(u"AND"))) {
        fuzz::check(at + 1 < tokens.size() && tokens[at + 1].kind == TokenKind::LParen,
                    "a condition is not in parentheses", criteria);
        at = groupEnd(tokens, at + 1, criteria);
    }
    if (at == tokens.size())
        return;
    fuzz::check(tokens[at].isWord(u"ORDER") && at + 1 < tokens.size() && tokens[at + 1].isWord(u"BY"),
                "a condition reaches past its group", criteria);
    for (; at < tokens.size(); ++at)
        fuzz::check(tokens[at].kind != TokenKind::LParen && tokens[at].kind != TokenKind::RParen,
                    "the ordering holds a parenthesis", criteria);
}

void checkCriteria(FuzzedDataProvider& input)
{
    qbe::CriteriaOptions options;
    options.opensWhere = input.ConsumeBool();
    options.qualifier = input.ConsumeBool() ? QStringLiteral("E.") : QString();
    options.datePlaceholder = input.ConsumeBool() ? QStringLiteral("  /  /    ") : QString();
    options.dateFormat = pick(input, dateFormats);

    std::vector<TArCampos> rows(input.ConsumeIntegralInRange<std::size_t>(0, 4));
    QString firstRefusal;
    for (TArCampos& row : rows) {
        row.lStNombCampo = pick(input, columns);
        row.lStTipoCampo = pick(input, types);
        row.lStDescCampo = input.ConsumeBool() ? row.lStNombCampo.toLower() : QString();
        row.lStValoCampo = text(input.ConsumeRandomLengthString(80));
        if (firstRefusal.isEmpty())
            firstRefusal = qbe::criterionRefusal(row, options);
    }
    QStringList ordering;
    for (std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 2); count > 0; --count)
        ordering << pick(input, columns) + (input.ConsumeBool() ? QStringLiteral(" - ASC") : QStringLiteral(" - DESC"));

    QString criteria;
    try {
        criteria = qbe::criteriaText(rows, ordering, options);
    } catch (const platform::Exception& error) {
        fuzz::check(error.message() == firstRefusal, "the refusal is not the first row's own", error.message());
        return;
    }
    fuzz::check(firstRefusal.isEmpty(), "a refused criterion went into the text", firstRefusal);
    checkShape(criteria);
}

void checkDate(FuzzedDataProvider& input)
{
    const QString format = pick(input, dateFormats);
    const int year = input.ConsumeIntegralInRange(1950, 2049);
    const int month = input.ConsumeIntegralInRange(1, 12);
    const int day = input.ConsumeIntegralInRange(1, 31);
    double date = 0;
    if (!platform::tryEncodeDate(year, month, day, date))
        return;
    const QString written = platform::formatDateTime(format, date);
    fuzz::check(qbe::readsAsDate(written, format), "a date written with the format does not read as a date",
                format + u' ' + written);
    fuzz::check(!qbe::holdsDateFormatLetters(written, format), "a date written with the format reads as format letters",
                format + u' ' + written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    checkDate(input);
    checkCriteria(input);
    return 0;
}
