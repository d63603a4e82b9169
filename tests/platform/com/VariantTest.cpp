/*
 * Pins down how a variant value reports its kind, compares, converts to each target type and
 * raises when it cannot, and how arrays of variants handle bounds, growth and copying. Most tests
 * walk a table of cases and name the current one with a trace, so a failure tells which row broke.
 * Conversions expected to raise are stored as functions, so that the exception appears inside the
 * check and not while the table is being built. Text conversions depend on process-wide format
 * settings, which the fixture resets around each test.
 */
#include "platform/com/Variant.h"
#include "platform/com/VariantArray.h"
#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"
#include "platform/format/FormatSettings.h"

#include <QByteArray>
#include <QString>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>
#include <ostream>
#include <vector>

using namespace platform;

namespace {

// Texts and dates follow the process-wide settings: every test starts from the defaults.
class VariantTest : public ::testing::Test {
protected:
    // Reset both before and after: some tests change the decimal separator or the date format, and
    // neither an earlier change nor this test's own may reach another test.
    void SetUp() override { resetFormatSettings(); }
    void TearDown() override { resetFormatSettings(); }
};

using VariantArrayTest = VariantTest;

constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();

// Runs a conversion and returns the text of the EVariantError it raises. If nothing is raised the
// result is a marker that matches none of the expected messages, so the comparison fails and shows
// why. Other exception types are not caught here and fail the test.
QString messageOf(const std::function<void()>& convert)
{
    try {
        convert();
    } catch (const EVariantError& error) {
        return error.message();
    }
    return QStringLiteral("<nothing raised>");
}

} // namespace

// ---------------------------------------------------------------------------------------
// Kinds

TEST_F(VariantTest, EveryConstructorGivesItsKind)
{
    struct Case { Variant value; VariantKind kind; };
    const std::vector<Case> cases = {
        {Variant(), VariantKind::Empty},
        {Variant::null(), VariantKind::Null},
        {Variant(true), VariantKind::Bool},
        {Variant(qint16{1}), VariantKind::SmallInt},
        {Variant(qint32{1}), VariantKind::Integer},
        {Variant(qint64{1}), VariantKind::Int64},
        {Variant(1.0), VariantKind::Double},
        {Variant::fromCurrency(10000), VariantKind::Currency},
        {Variant::currencyFromDouble(1.0), VariantKind::Currency},
        {Variant::fromDate(45351), VariantKind::Date},
        {Variant(QString("a")), VariantKind::String},
        {Variant(u"a"), VariantKind::String},
        {Variant(static_cast<const char16_t*>(nullptr)), VariantKind::String},
        {Variant(QByteArray("a")), VariantKind::Bytes},
        {Variant(VariantArray()), VariantKind::Array},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kindName(c.kind).toStdString());
        EXPECT_EQ(c.value.kind(), c.kind);
        // Every predicate is checked against every kind, so one that also answers true for a
        // foreign kind is noticed.
        EXPECT_EQ(c.value.isEmpty(), c.kind == VariantKind::Empty);
        EXPECT_EQ(c.value.isNull(), c.kind == VariantKind::Null);
        EXPECT_EQ(c.value.isArray(), c.kind == VariantKind::Array);
    }
    // A null character pointer gives an empty text of kind String; it is neither Empty nor Null.
    EXPECT_EQ(Variant(static_cast<const char16_t*>(nullptr)).toString(), "");
}

TEST_F(VariantTest, EqualityNeedsTheSameKindAndValue)
{
    EXPECT_EQ(Variant(), Variant());
    EXPECT_EQ(Variant::null(), Variant::null());
    EXPECT_FALSE(Variant() == Variant::null());
    // Comparing does not convert: the number 1 held as Integer differs from 1 held as Int64, just
    // as a Double differs from a Date with the same number inside.
    EXPECT_FALSE(Variant(qint32{1}) == Variant(qint64{1}));
    EXPECT_FALSE(Variant(1.0) == Variant::fromDate(1.0));
    EXPECT_FALSE(Variant(u"") == Variant());
    EXPECT_EQ(Variant(u"abc"), Variant(QString("abc")));
    // The two arrays are built separately, so they can only be equal through their elements and
    // bounds, not by sharing storage.
    EXPECT_EQ(Variant(VariantArray::of({qint32{1}, u"x"})), Variant(VariantArray::of({qint32{1}, u"x"})));
    EXPECT_FALSE(Variant(VariantArray::of({qint32{1}})) == Variant(VariantArray::of({qint32{2}})));
}

// ---------------------------------------------------------------------------------------
// Empty and Null

TEST_F(VariantTest, EmptyReadsAsZeroNothingOrFalse)
{
    // Bytes and arrays are left out here because Empty raises for those two targets, as a later
    // test checks.
    const Variant empty;
    EXPECT_FALSE(empty.toBool());
    EXPECT_EQ(empty.toSmallInt(), 0);
    EXPECT_EQ(empty.toInt(), 0);
    EXPECT_EQ(empty.toInt64(), 0);
    EXPECT_EQ(empty.toDouble(), 0.0);
    EXPECT_EQ(empty.toCurrencyScaled(), 0);
    EXPECT_EQ(empty.toDate(), 0.0);
    EXPECT_EQ(empty.toString(), "");
    EXPECT_EQ(empty.toStringOrEmpty(), "");
}

TEST_F(VariantTest, NullRaisesForEveryTarget)
{
    const Variant null = Variant::null();
    // The target names are the ones that appear in the message, so each row also fixes how its
    // type is called. The functions capture the null value by reference, which therefore has to
    // outlive the table.
    struct Case { const char* target; std::function<void()> convert; };
    const std::vector<Case> cases = {
        {"Lógico", [&] { (void)null.toBool(); }},
        {"Entero corto", [&] { (void)null.toSmallInt(); }},
        {"Entero", [&] { (void)null.toInt(); }},
        {"Entero largo", [&] { (void)null.toInt64(); }},
        {"Real", [&] { (void)null.toDouble(); }},
        {"Moneda", [&] { (void)null.toCurrencyScaled(); }},
        {"Fecha", [&] { (void)null.toDate(); }},
        {"Cadena", [&] { (void)null.toString(); }},
        {"Binario", [&] { (void)null.toBytes(); }},
        {"Arreglo", [&] { (void)null.toArray(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(messageOf(c.convert),
                  QString::fromUtf8("No se puede convertir un valor Nulo a %1").arg(QString::fromUtf8(c.target)));
    }
    // The one text conversion that accepts Null; toString raises for it.
    EXPECT_EQ(null.toStringOrEmpty(), "");
}

// ---------------------------------------------------------------------------------------
// Conversions between kinds

TEST_F(VariantTest, WholeNumbersComeFromEveryNumericKind)
{
    // The numbers are small enough for the shortest integer type, so a single expected value
    // serves all three targets. Text counts as whole by its value and not by its spelling: "4,0"
    // gives 4, and "1,5e2" is 1.5 times 100, so 150. True gives -1, not 1.
    struct Case { const char* name; Variant value; qint64 whole; };
    const std::vector<Case> cases = {
        {"true is -1", Variant(true), -1},
        {"false", Variant(false), 0},
        {"small", Variant(qint16{-5}), -5},
        {"integer", Variant(qint32{12345}), 12345},
        {"int64", Variant(qint64{-7}), -7},
        {"whole double", Variant(2.0), 2},
        {"negative whole double", Variant(-3.0), -3},
        {"whole currency", Variant::fromCurrency(-20000), -2},
        {"midnight date", Variant::fromDate(-2), -2},
        {"decimal text", Variant(u"42"), 42},
        {"text with blanks", Variant(u" 42 "), 42},
        {"hexadecimal text", Variant(u"$FF"), 255},
        {"whole text with decimals", Variant(u"4,0"), 4},
        {"text with exponent", Variant(u"1,5e2"), 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toInt64(), c.whole);
        EXPECT_EQ(c.value.toInt(), c.whole);
        EXPECT_EQ(c.value.toSmallInt(), c.whole);
    }
}

// Covers the separate reasons for refusal: out of range, a fraction, unreadable text, and a kind
// that has no number. Nothing is cut or rounded to make it fit. The messages show the value as its
// text conversion would, so the currency 15000 appears as 1,5 and the double 1e19 as 1E19.
TEST_F(VariantTest, AWholeNumberThatDoesNotFitOrHasAFractionRaises)
{
    struct Case { const char* name; std::function<void()> convert; const char* message; };
    const std::vector<Case> cases = {
        {"integer to small", [] { (void)Variant(qint32{40000}).toSmallInt(); },
         "El valor 40000 no cabe en el tipo Entero corto"},
        {"int64 to integer", [] { (void)Variant(qint64{1} << 40).toInt(); },
         "El valor 1099511627776 no cabe en el tipo Entero"},
        {"text to small", [] { (void)Variant(u"-32769").toSmallInt(); },
         "El valor -32769 no cabe en el tipo Entero corto"},
        {"double to int64", [] { (void)Variant(1e19).toInt64(); },
         "El valor 1E19 no cabe en el tipo Entero largo"},
        {"2^63 to int64", [] { (void)Variant(9223372036854775808.0).toInt64(); },
         "El valor 9,223372036854776E18 no cabe en el tipo Entero largo"},
        {"fraction", [] { (void)Variant(2.5).toInt(); },
         "El valor 2,5 tiene decimales y no se puede convertir a Entero"},
        {"currency fraction", [] { (void)Variant::fromCurrency(15000).toInt(); },
         "El valor 1,5 tiene decimales y no se puede convertir a Entero"},
        {"date with time", [] { (void)Variant::fromDate(45351.5).toInt(); },
         "El valor 45351,5 tiene decimales y no se puede convertir a Entero"},
        {"text with fraction", [] { (void)Variant(u"1,5").toInt(); },
         "El valor 1,5 tiene decimales y no se puede convertir a Entero"},
        {"unreadable text", [] { (void)Variant(u"doce").toInt(); },
         "No se puede convertir la cadena \"doce\" a Entero"},
        {"text with the wrong separator", [] { (void)Variant(u"1.5").toInt64(); },
         "No se puede convertir la cadena \"1.5\" a Entero largo"},
        {"empty text", [] { (void)Variant(u"").toInt(); },
         "No se puede convertir la cadena \"\" a Entero"},
        {"bytes", [] { (void)Variant(QByteArray("1")).toInt(); },
         "No se puede convertir un valor de tipo Binario a Entero"},
        {"array", [] { (void)Variant(VariantArray()).toInt(); },
         "No se puede convertir un valor de tipo Arreglo a Entero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf(c.convert), QString::fromUtf8(c.message));
    }
    // Not-a-number compares false with every limit, so a check that only asks whether the value is
    // too low or too high would let it through.
    EXPECT_THROW((void)Variant(std::numeric_limits<double>::quiet_NaN()).toInt(), EVariantError);
    // The lowest value of the short type is still accepted; the text -32769 above is one below it.
    EXPECT_EQ(Variant(qint32{-32768}).toSmallInt(), -32768);
    // The 64-bit range is not symmetrical: -2^63 fits while 2^63, refused above, is one too many.
    // The largest 64-bit integer itself rounds up to 2^63 as a double, so comparing against it
    // after conversion would not tell the two apart.
    EXPECT_EQ(Variant(-9223372036854775808.0).toInt64(), int64Min);
}

TEST_F(VariantTest, DoublesComeFromNumbersTextAndDates)
{
    // Dates and currencies give their plain number: a date its day count with the time as
    // fraction, a currency its scaled integer divided by 10000, so 15000 becomes 1.5. From 2^53
    // upwards not every integer has a double of its own, which makes that row the edge of the
    // continuous range.
    struct Case { const char* name; Variant value; double number; };
    const std::vector<Case> cases = {
        {"true", Variant(true), -1.0},
        {"small", Variant(qint16{-5}), -5.0},
        {"int64 up to 2^53", Variant(qint64{1} << 53), 9007199254740992.0},
        {"currency", Variant::fromCurrency(15000), 1.5},
        {"date", Variant::fromDate(-1.25), -1.25},
        {"text", Variant(u"-1,25"), -1.25},
        {"text with exponent", Variant(u"2,5E3"), 2500.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toDouble(), c.number);
    }
    // An integer the double cannot hold exactly is not rounded into a different one.
    EXPECT_THROW((void)Variant((qint64{1} << 53) + 1).toDouble(), EVariantError);
    // The nearest double is 2^63, one more than the value, so this raises as well.
    EXPECT_THROW((void)Variant(int64Max).toDouble(), EVariantError);
    EXPECT_THROW((void)Variant(u"1.5").toDouble(), EVariantError);
    EXPECT_THROW((void)Variant(u"uno").toDouble(), EVariantError);
    EXPECT_THROW((void)Variant(QByteArray("1")).toDouble(), EVariantError);

    // The text refused a few lines above becomes readable once the point is the separator.
    formatSettings().decimalSeparator = u'.';
    EXPECT_EQ(Variant(u"1.5").toDouble(), 1.5);
}

TEST_F(VariantTest, DoublesAsTextUseTheFewestDigitsAndTheDecimalSeparator)
{
    // Shows where the notation changes. Fifteen digits before the separator are still written out,
    // while 1e15 takes an exponent; on the small side 0.00001 is plain and 0.000001 becomes 1E-6.
    // Fewest digits means that 0.1 gives 0,1 and not the longer expansion of its binary value.
    // Negative zero loses its sign.
    struct Case { double value; const char* text; };
    const std::vector<Case> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.5, "1,5"},
        {-2.5, "-2,5"},
        {0.1, "0,1"},
        {100.0, "100"},
        {123.456, "123,456"},
        {1.0 / 3.0, "0,3333333333333333"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {1.5e15, "1,5E15"},
        {-1.5e15, "-1,5E15"},
        {0.00001, "0,00001"},
        {0.000012, "0,000012"},
        {0.000001, "1E-6"},
        {1.25e-7, "1,25E-7"},
        {1e300, "1E300"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Variant(c.value).toString(), c.text);
    }
}

TEST_F(VariantTest, TextOfTheOtherKinds)
{
    // Currency text drops trailing zeros: 70000 is 7 and 15000 is 1,5, but -5 needs all four
    // decimals as -0,0005. The lowest currency is a case of its own because its magnitude does not
    // fit in a signed 64-bit integer. Dates show the time only when there is one. For -1.25 the
    // day is -1, 29/12/1899, and the quarter counts forward from midnight to 06:00.
    struct Case { const char* name; Variant value; const char* text; };
    const std::vector<Case> cases = {
        {"true", Variant(true), "True"},
        {"false", Variant(false), "False"},
        {"small", Variant(qint16{-32768}), "-32768"},
        {"integer", Variant(qint32{-5}), "-5"},
        {"int64", Variant(int64Min), "-9223372036854775808"},
        {"whole currency", Variant::fromCurrency(70000), "7"},
        {"currency", Variant::fromCurrency(15000), "1,5"},
        {"small currency", Variant::fromCurrency(-5), "-0,0005"},
        {"lowest currency", Variant::fromCurrency(int64Min), "-922337203685477,5808"},
        {"date", Variant::fromDate(45351), "29/02/2024"},
        {"date and time", Variant::fromDate(45351.5), "29/02/2024 12:00:00"},
        {"date before the epoch", Variant::fromDate(-1.25), "29/12/1899 06:00:00"},
        {"text", Variant(u"tal cual"), "tal cual"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toString(), QString::fromUtf8(c.text));
        // For values that are not Null both text conversions have to agree.
        EXPECT_EQ(c.value.toStringOrEmpty(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(messageOf([] { (void)Variant(QByteArray("x")).toString(); }),
              "No se puede convertir un valor de tipo Binario a Cadena");
    EXPECT_EQ(messageOf([] { (void)Variant(VariantArray()).toString(); }),
              "No se puede convertir un valor de tipo Arreglo a Cadena");
}

TEST_F(VariantTest, BooleansFromNumbersAndText)
{
    // Any value other than zero is true, judged before rounding: 0.5 is true, and so is the
    // currency 1, which stands for 0.0001. Text may be one of the two words in any case used here,
    // or a number, so "0,0" is false although it is not an empty text.
    struct Case { const char* name; Variant value; bool flag; };
    const std::vector<Case> cases = {
        {"integer", Variant(qint32{2}), true},
        {"zero", Variant(qint16{0}), false},
        {"negative", Variant(qint64{-1}), true},
        {"double", Variant(0.5), true},
        {"zero double", Variant(0.0), false},
        {"currency", Variant::fromCurrency(1), true},
        {"true text", Variant(u"TRUE"), true},
        {"false text", Variant(u"false"), false},
        {"number text", Variant(u"0"), false},
        {"other number text", Variant(u"-1"), true},
        {"decimal text", Variant(u"0,0"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toBool(), c.flag);
    }
    // The word is refused even though the messages are in Spanish; only the words True and False
    // are covered above, not their translations.
    EXPECT_EQ(messageOf([] { (void)Variant(u"sí").toBool(); }),
              QString::fromUtf8("No se puede convertir la cadena \"sí\" a Lógico"));
    EXPECT_THROW((void)Variant(QByteArray("1")).toBool(), EVariantError);
}

TEST_F(VariantTest, CurrencyRoundsHalfAwayFromZeroToFourDecimals)
{
    // The expected numbers are the amount times 10000. For 0.12345 that is 1234.5, which goes to
    // 1235, and the negative one goes to -1235, away from zero. Just below the limit, 0.00004 is
    // 0.4 of a unit and gives 0, while 0.00005 is exactly half and gives 1. The highest and lowest
    // texts have 19 digits, more than a double can keep, so they only come out right if the text
    // is not read through a double.
    struct Case { const char* name; Variant value; qint64 scaled; };
    const std::vector<Case> cases = {
        {"double", Variant(1.5), 15000},
        {"half up", Variant(0.12345), 1235},
        {"half away below zero", Variant(-0.12345), -1235},
        // As written, not as the nearest double (1.00004999...) would round.
        {"decimal text of the double", Variant(1.00005), 10001},
        {"below half a unit", Variant(0.00004), 0},
        {"far below a unit", Variant(0.000005), 0},
        {"just half a unit", Variant(0.00005), 1},
        {"large double", Variant(9e14), 9000000000000000000},
        {"true", Variant(true), -10000},
        {"integer", Variant(qint32{5}), 50000},
        {"date", Variant::fromDate(45351.5), 453515000},
        {"currency", Variant::fromCurrency(int64Min), int64Min},
        {"tenth as text, exactly", Variant(u"0,1"), 1000},
        {"negative text", Variant(u"-1,23456"), -12346},
        {"text with exponent", Variant(u"1e2"), 1000000},
        {"text with negative exponent", Variant(u"1,5e-1"), 1500},
        {"highest as text", Variant(u"922337203685477,5807"), int64Max},
        {"lowest as text", Variant(u"-922337203685477,5808"), int64Min},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toCurrencyScaled(), c.scaled);
    }
    // The factory has to round in the same way as the conversion of a Double.
    EXPECT_EQ(Variant::currencyFromDouble(-0.12345).toCurrencyScaled(), -1235);
    EXPECT_EQ(Variant::currencyFromDouble(2.5), Variant::fromCurrency(25000));
}

TEST_F(VariantTest, CurrencyOutOfRangeOrUnreadableRaises)
{
    // The largest double here scales to 1e19, past the limit of about 9.22e18, while 9e14 in the
    // previous test still fits. The text ending in 5808 is refused only because it is positive;
    // with a minus sign it is the lowest currency. Exponents too long for any integer type must
    // raise the same error as other bad input.
    struct Case { const char* name; std::function<void()> convert; };
    const std::vector<Case> cases = {
        {"large double", [] { (void)Variant(1e15).toCurrencyScaled(); }},
        {"huge double", [] { (void)Variant::currencyFromDouble(1e300); }},
        {"not a number", [] { (void)Variant::currencyFromDouble(std::numeric_limits<double>::quiet_NaN()); }},
        {"infinity", [] { (void)Variant(-std::numeric_limits<double>::infinity()).toCurrencyScaled(); }},
        {"large integer", [] { (void)Variant(int64Max).toCurrencyScaled(); }},
        {"text one unit too high", [] { (void)Variant(u"922337203685477,5808").toCurrencyScaled(); }},
        {"text with a large exponent", [] { (void)Variant(u"1e99999999999999999999999999").toCurrencyScaled(); }},
        {"unreadable text", [] { (void)Variant(u"mil").toCurrencyScaled(); }},
        {"lonely separator", [] { (void)Variant(u",").toCurrencyScaled(); }},
        {"bare exponent", [] { (void)Variant(u"1e").toCurrencyScaled(); }},
        {"wrong separator", [] { (void)Variant(u"1.5").toCurrencyScaled(); }},
        {"bytes", [] { (void)Variant(QByteArray("1")).toCurrencyScaled(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.convert(), EVariantError);
    }
    // The opposite exponent is no error: the amount is far below half a unit and rounds to 0.
    EXPECT_EQ(Variant(u"1e-99999999999999999999999999").toCurrencyScaled(), 0);
}

TEST_F(VariantTest, DatesFromNumbersAndText)
{
    // A date is a count of days with the time as a fraction, so numbers pass unchanged and noon
    // adds 0.5.
    EXPECT_EQ(Variant::fromDate(45351.5).toDate(), 45351.5);
    EXPECT_EQ(Variant(45351.5).toDate(), 45351.5);
    EXPECT_EQ(Variant(qint32{2}).toDate(), 2.0);
    EXPECT_EQ(Variant(u"29/02/2024").toDate(), 45351.0);
    EXPECT_EQ(Variant(u"29/02/2024 12:00").toDate(), 45351.5);
    // Before day 0 the time is still added away from zero: day -1 at 06:00 is -1.25, not -0.75.
    // This is the reverse of the text case for the same value.
    EXPECT_EQ(Variant(u"29/12/1899 06:00").toDate(), -1.25);
    EXPECT_EQ(Variant::fromDate(-1.25).toDouble(), -1.25);
    // 2024 is a leap year, but February still ends at 29; the day is refused instead of running
    // over into March.
    EXPECT_EQ(messageOf([] { (void)Variant(u"30/02/2024").toDate(); }),
              "No se puede convertir la cadena \"30/02/2024\" a Fecha");
    EXPECT_THROW((void)Variant(QByteArray("1")).toDate(), EVariantError);

    // Read in the order of the short date format current at the conversion.
    formatSettings().shortDateFormat = "yyyy/mm/dd";
    EXPECT_EQ(Variant(u"2024/02/29").toDate(), 45351.0);
    // The same setting also decides how dates are written.
    EXPECT_EQ(Variant::fromDate(45351).toString(), "2024/02/29");
}

TEST_F(VariantTest, BytesAndArraysAreOnlyThemselves)
{
    // The length is passed because the first byte is zero, and a text-style constructor would stop
    // there and give an empty array.
    const QByteArray bytes("\x00\x01\xff", 3);
    EXPECT_EQ(Variant(bytes).toBytes(), bytes);
    EXPECT_EQ(messageOf([] { (void)Variant(u"abc").toBytes(); }),
              "No se puede convertir un valor de tipo Cadena a Binario");
    // Unlike numbers and text, Empty has no neutral reading as bytes; the same holds for arrays
    // below.
    EXPECT_THROW((void)Variant().toBytes(), EVariantError);

    const VariantArray array = VariantArray::of({qint32{1}, u"dos"});
    const Variant holder(array);
    EXPECT_EQ(holder.toArray(), array);
    EXPECT_EQ(holder.toArray().lowBound(), 0);
    EXPECT_EQ(messageOf([] { (void)Variant(qint32{1}).toArray(); }),
              "No se puede convertir un valor de tipo Entero a Arreglo");
    EXPECT_THROW((void)Variant().toArray(), EVariantError);
}

// ---------------------------------------------------------------------------------------
// Arrays

TEST_F(VariantArrayTest, ArraysStartAtZeroUnlessCreatedOtherwise)
{
    const VariantArray empty;
    EXPECT_EQ(empty.lowBound(), 0);
    // An empty array has its high bound one below the low one, so the count, high minus low plus
    // one, is 0.
    EXPECT_EQ(empty.highBound(), -1);
    EXPECT_EQ(empty.count(), 0);

    const VariantArray listed = VariantArray::of({qint32{10}, u"b", Variant::null()});
    EXPECT_EQ(listed.lowBound(), 0);
    EXPECT_EQ(listed.highBound(), 2);
    EXPECT_EQ(listed.at(0).toInt(), 10);
    EXPECT_EQ(listed[1].toString(), "b");
    EXPECT_TRUE(listed.at(2).isNull());

    // Both arguments are bounds and both are included: 0 to 3 makes four elements, each Empty
    // until written.
    const VariantArray created = VariantArray::create(0, 3);
    EXPECT_EQ(created.count(), 4);
    for (int index = 0; index <= 3; ++index)
        EXPECT_TRUE(created.at(index).isEmpty()) << index;

    // The bounds may be negative: from -2 to 1 there are again four elements.
    const VariantArray shifted = VariantArray::create(-2, 1);
    EXPECT_EQ(shifted.lowBound(), -2);
    EXPECT_EQ(shifted.highBound(), 1);
    EXPECT_EQ(shifted.count(), 4);

    // A high bound exactly one below the low one is a valid way to ask for no elements, and the
    // chosen low bound is kept.
    const VariantArray none = VariantArray::create(5, 4);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none.highBound(), 4);

    // Equal elements with different bounds are different arrays.
    EXPECT_FALSE(VariantArray::create(0, 1) == VariantArray::create(1, 2));
    // Created and listed arrays are equal when bounds and elements agree, since unwritten elements
    // are Empty.
    EXPECT_EQ(VariantArray::create(0, 1), VariantArray::of({Variant(), Variant()}));
}

TEST_F(VariantArrayTest, BoundsAreChecked)
{
    VariantArray array = VariantArray::create(1, 3);
    // Gives access to the read-only index operator, so that the loop covers it as well as the
    // writing one.
    const VariantArray& readOnly = array;
    // 0 and 4 lie just outside the bounds 1 to 3. The smallest int is there because subtracting
    // the low bound from it overflows an int, so the check cannot rely on that difference.
    for (const int index : {0, 4, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(index);
        EXPECT_THROW((void)readOnly.at(index), EVariantError);
        EXPECT_THROW((void)readOnly[index], EVariantError);
        EXPECT_THROW((void)array[index], EVariantError);
    }
    EXPECT_EQ(messageOf([&] { (void)readOnly.at(4); }), QString::fromUtf8("Índice de arreglo fuera de límites"));
    EXPECT_THROW((void)VariantArray().at(0), EVariantError);

    // Only one below the low bound means empty; -2 is two below 0.
    EXPECT_THROW(VariantArray::create(0, -2), EVariantError);
    // This range would hold 2^31 + 1 elements, more than an int can count.
    EXPECT_THROW(VariantArray::create(std::numeric_limits<int>::min(), 0), EVariantError);
    // The argument is the new high bound, not a count. With a low bound of 1 the smallest one
    // allowed is 0, so -1 is refused.
    EXPECT_THROW(array.resize(-1), EVariantError);
    EXPECT_EQ(array.count(), 3) << "a refused resize keeps the array";
}

TEST_F(VariantArrayTest, TheHighBoundNeverPassesTheLargestInt)
{
    constexpr int largest = std::numeric_limits<int>::max();
    // One element placed at the last possible index, so the array is small while its high bound
    // cannot grow any further.
    VariantArray array = VariantArray::create(largest, largest);
    EXPECT_EQ(array.highBound(), largest);
    array[largest] = qint32{1};
    // The next index would be one past the largest int. The append has to raise before it changes
    // anything, which the two checks below confirm.
    EXPECT_THROW(array.append(qint32{2}), EVariantError);
    EXPECT_EQ(array.count(), 1);
    EXPECT_EQ(array.highBound(), largest);
}

TEST_F(VariantArrayTest, CopiesShareUntilOneChanges)
{
    VariantArray original = VariantArray::of({qint32{1}, qint32{2}});
    VariantArray copy = original;
    // The first write gives the copy its own elements, so neither it nor the append after it shows
    // in the original.
    copy[0] = u"cambiado";
    copy.append(qint32{3});
    EXPECT_EQ(original.at(0).toInt(), 1);
    EXPECT_EQ(original.count(), 2);
    EXPECT_EQ(copy.at(0).toString(), "cambiado");
    EXPECT_EQ(copy.highBound(), 2);

    // A bad index on a shared copy changes neither.
    VariantArray shared = original;
    EXPECT_THROW(shared[5] = qint32{9}, EVariantError);
    // Compares addresses, not values: the same address means both arrays still share one storage.
    // They are read as const so that the lookup itself does not count as a write.
    EXPECT_EQ(&std::as_const(shared).at(0), &std::as_const(original).at(0))
        << "the refused write made a copy of its own";

    // Held in a Variant, the array is a value too.
    const Variant held(original);
    // The write has to separate the original from the array inside the variant, which still reads
    // 2 at this index.
    original[1] = qint32{20};
    EXPECT_EQ(held.toArray().at(1).toInt(), 2);
}

TEST_F(VariantArrayTest, ResizeKeepsWhatFits)
{
    VariantArray array = VariantArray::of({qint32{1}, qint32{2}, qint32{3}});
    // The new high bound is 0, so one element stays; read as a count, it would have left none.
    array.resize(0);
    EXPECT_EQ(array.count(), 1);
    EXPECT_EQ(array.at(0).toInt(), 1);
    // Growing again adds Empty elements; the 2 and 3 cut off before do not come back.
    array.resize(2);
    EXPECT_EQ(array.at(0).toInt(), 1);
    EXPECT_TRUE(array.at(1).isEmpty());
    EXPECT_TRUE(array.at(2).isEmpty());
    // With a low bound of 0, -1 is the empty array and is accepted.
    array.resize(-1);
    EXPECT_EQ(array.count(), 0);

    // Bounds other than zero have to survive growth: appending to 10 to 11 puts the new element at
    // index 12.
    VariantArray shifted = VariantArray::create(10, 11);
    shifted[11] = qint32{7};
    shifted.append(qint32{8});
    EXPECT_EQ(shifted.highBound(), 12);
    EXPECT_EQ(shifted.at(11).toInt(), 7);
    EXPECT_EQ(shifted.at(12).toInt(), 8);
    // Cuts by index, not by position: the element at 12 goes, and the one at 11 keeps both its
    // place and its value.
    shifted.resize(11);
    EXPECT_EQ(shifted.highBound(), 11);
    EXPECT_EQ(shifted.at(11).toInt(), 7);
}
