// The template file format and the value formats of report items.
#include "platform/format/FormatSettings.h"
#include "platform/report/TemplateReader.h"
#include "platform/report/ValueFormat.h"

#include "support/Failures.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::report;
using platform::Variant;
using Kind = TextPart::Kind;

// Hands googletest the suffix for each parameterised test. Any case struct with a `name` member
// fits, but the name has to be unique within its suite and made of letters, digits or underscores,
// or googletest refuses it.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& tested)
{
    return tested.param.name;
}

// The ":/" path is a Qt resource, so the template has to be built into the test program. Lengths
// come out in hundredths of a millimetre: the A5 page of 148 by 210 mm reads as 14800 by 21000,
// and a margin of 10 mm as 1000.
TEST(ReportTemplate, SampleFileReadsIntoTheModel)
{
    const ReportTemplate sample = templateFromFile(QStringLiteral(":/report-tests/sample.json"));
    EXPECT_EQ(sample.name, QStringLiteral("Directorio de personal"));
    EXPECT_EQ(sample.page.pageWidth(), 14800);
    EXPECT_EQ(sample.page.pageHeight(), 21000);
    EXPECT_EQ(sample.page.margins, QMargins(1000, 1000, 1000, 1000));
    // Stops the test here if a band is absent, because the lines below dereference the bands
    // without asking again.
    ASSERT_TRUE(sample.pageHeader && sample.columnHeader && sample.master && sample.detail && sample.pageFooter);
    EXPECT_EQ(sample.detail->dataSet, QStringLiteral("Personas"));
    EXPECT_TRUE(sample.detail->stretches);
    ASSERT_EQ(sample.detail->children.size(), 2U);
    EXPECT_EQ(sample.detail->children[1].height, 100);

    // Decimals of millimetres survive; fonts fall back to the template's default.
    const auto& title = std::get<TextItem>(sample.pageHeader->items.back());
    // Left, top, width and height: the title starts 20 mm from the left and 13 mm from the top and
    // measures 80 by 6.5 mm.
    EXPECT_EQ(title.box, QRect(2000, 1300, 8000, 650));
    EXPECT_EQ(title.font, (FontStyle{QStringLiteral("Arial"), 80, true, false}));
    // std::get throws when the item at that index is of another kind, so these reads check the
    // order and the kind of the items as well as their values. Inserting an item in the sample
    // shifts the indices used here.
    const auto& salary = std::get<TextItem>(sample.detail->items[4]);
    EXPECT_EQ(salary.alignment, HorizontalAlignment::Right);
    EXPECT_EQ(salary.format, ValueFormat::parse(QStringLiteral("%2.2m")));
    // Sizes are kept in tenths of a point: 70 is 7 points, against the 8 points of the title
    // above.
    EXPECT_EQ(salary.font.pointSizeTenths, 70);
    const auto& background = std::get<RectangleItem>(sample.detail->items[0]);
    EXPECT_EQ(background.growth, Growth::WithBand);
    EXPECT_EQ(background.fill, QColor(0xe6, 0xe6, 0xe6));
    EXPECT_EQ(std::get<LineItem>(sample.detail->children[1].items[0]).width, 20);
}

struct TextCase {
    const char* name;
    QString text;
    std::vector<TextPart> parts;
};

// googletest finds this overload through the argument's namespace and prints the case name on a
// failure instead of the raw bytes of the struct.
void PrintTo(const TextCase& tested, std::ostream* out) { *out << tested.name; }

class ReportItemText : public ::testing::TestWithParam<TextCase> {};

// Whole vectors are compared, so an extra empty part, a lost blank or a changed order fails just
// as a wrong kind does.
TEST_P(ReportItemText, JoinsLiteralsFieldsVariablesAndPageValues)
{
    EXPECT_EQ(parseItemText(GetParam().text), GetParam().parts);
}

// UTF-16 text keeps the accent of "Página" whatever the narrow encoding is; the string has to end
// in a zero, since no length is passed.
TextPart literal(const char16_t* text) { return TextPart{Kind::Literal, QString::fromUtf16(text), {}, {}}; }
TextPart field(const char* dataSet, const char* name)
{
    return TextPart{Kind::Field, {}, QString::fromLatin1(dataSet), QString::fromLatin1(name)};
}

// Blanks between and after brackets are literals of their own, as the trailing one in the joined
// names shows. "[[x] y" gives the single literal "[x] y": the doubled bracket prints one, and the
// "]" that closes nothing stays text. An empty text gives no parts at all, not one empty literal.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReportItemText,
    ::testing::Values(
        TextCase{"LiteralAndVariable", QStringLiteral("Usuario: [gStUsuario]"),
                 {literal(u"Usuario: "), TextPart{Kind::Variable, QStringLiteral("gStUsuario"), {}, {}}}},
        TextCase{"FieldsJoinedWithBlanks", QStringLiteral("[LisPlanta.NOM_EMPL] [LisPlanta.APE_EMPL] "),
                 {field("LisPlanta", "NOM_EMPL"), literal(u" "), field("LisPlanta", "APE_EMPL"), literal(u" ")}},
        TextCase{"PageNumber", QStringLiteral("Página: [Page]"), {literal(u"Página: "), TextPart{Kind::PageNumber, {}, {}, {}}}},
        TextCase{"DateAndTime", QStringLiteral("[Date] [Time]"),
                 {TextPart{Kind::PrintDate, {}, {}, {}}, literal(u" "), TextPart{Kind::PrintTime, {}, {}, {}}}},
        TextCase{"DoubledBracketIsPrinted", QStringLiteral("[[x] y"), {literal(u"[x] y")}},
        TextCase{"TwoLineCaption", QStringLiteral("Id\nPlanta"), {literal(u"Id\nPlanta")}},
        TextCase{"Empty", QString(), {}}),
    caseName<TextCase>);

// `message` holds the beginning of the expected text, not necessarily all of it.
struct FaultCase {
    const char* name;
    QByteArray json;
    QString message;
};

void PrintTo(const FaultCase& tested, std::ostream* out) { *out << tested.name; }

class ReportTemplateFault : public ::testing::TestWithParam<FaultCase> {};

// A file that is no JSON at all is told with the JSON parser's own words after the place.
TEST_P(ReportTemplateFault, IsRefusedNamingItsPlace)
{
    // Cutting the real message to the expected length makes this a prefix comparison. That lets
    // the broken JSON case leave out the parser's own words; a message that is too short still
    // fails.
    const QString message = test_support::failureOf([&] { templateFromJson(GetParam().json); });
    EXPECT_EQ(message.left(GetParam().message.size()), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReportTemplateFault,
    ::testing::Values(
        FaultCase{"MisspeltKey",
                  R"({"detail": {"dataSet": "A", "height": 8, "items": [{"text": "x", "box": [0,0,1,1], "heigth": 2}]}})",
                  QStringLiteral("Plantilla de reporte no válida (detail.items[0]): clave desconocida \"heigth\"")},
        FaultCase{"BrokenJson", "{\n\"name\": \"x\",\n}",
                  QStringLiteral("Plantilla de reporte no válida (línea 3): ")},
        FaultCase{"UnclosedBracket", R"({"pageHeader": {"height": 5, "items": [{"text": "[Page", "box": [0,0,1,1]}]}})",
                  QStringLiteral("Plantilla de reporte no válida (pageHeader.items[0].text): falta \"]\" en \"[Page\"")},
        FaultCase{"BracketInsideName", R"({"pageHeader": {"height": 5, "items": [{"text": "[ [Page]", "box": [0,0,1,1]}]}})",
                  QStringLiteral("Plantilla de reporte no válida (pageHeader.items[0].text): \"[\" dentro de un nombre en \"[ [Page]\"")},
        FaultCase{"UnknownFormat",
                  R"({"pageFooter": {"height": 5, "items": [{"text": "x", "box": [0,0,1,1], "format": "%2.0x"}]}})",
                  QStringLiteral("Plantilla de reporte no válida (pageFooter.items[0].format): formato desconocido \"%2.0x\"")},
        FaultCase{"BoxOfThreeNumbers", R"({"master": {"height": 5, "items": [{"picture": "A.B", "box": [0,0,1]}]}})",
                  QStringLiteral("Plantilla de reporte no válida (master.items[0].box): se esperaban 4 números")},
        FaultCase{"BandWithoutHeight", R"({"columnHeader": {"items": []}})",
                  QStringLiteral("Plantilla de reporte no válida (columnHeader): falta \"height\"")},
        FaultCase{"DetailWithoutDataSet", R"({"detail": {"height": 5}})",
                  QStringLiteral("Plantilla de reporte no válida (detail): falta \"dataSet\"")},
        FaultCase{"UnknownAlignment",
                  R"({"detail": {"dataSet": "A", "height": 5, "children": [{"height": 2, "items": [{"text": "x", "box": [0,0,1,1], "align": "middle"}]}]}})",
                  QStringLiteral("Plantilla de reporte no válida (detail.children[0].items[0].align): valor desconocido \"middle\"")}),
    caseName<FaultCase>);

// An empty `text` says that the format has to decline the value, which differs from printing an
// empty string.
struct FormatCase {
    const char* name;
    QString format;
    Variant value;
    std::optional<QString> text;
};

void PrintTo(const FormatCase& tested, std::ostream* out) { *out << tested.name; }

class ReportNumberFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ReportNumberFormat, PrintsTheToolkitsText)
{
    const std::optional<ValueFormat> format = ValueFormat::parse(GetParam().format);
    // The format is dereferenced next, so an unparsed one has to end the case here.
    ASSERT_TRUE(format);
    EXPECT_EQ(format->apply(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReportNumberFormat,
    ::testing::Values(
        FormatCase{"ThousandsWithoutDecimals", QStringLiteral("%2.0n"), Variant(1234567.0), QStringLiteral("1.234.567")},
        FormatCase{"RoundsHalfAwayFromZero", QStringLiteral("%2.0n"), Variant(-1234.5), QStringLiteral("-1.235")},
        FormatCase{"PaddedToItsWidth", QStringLiteral("%2.0n"), Variant(qint32{5}), QStringLiteral(" 5")},
        FormatCase{"NoMinusForWhatRoundsToZero", QStringLiteral("%2.0n"), Variant(-0.4), QStringLiteral(" 0")},
        FormatCase{"LargeWholeNumber", QStringLiteral("%2.0n"), Variant(qint64{9876543210}), QStringLiteral("9.876.543.210")},
        FormatCase{"MoneyWithTwoDecimals", QStringLiteral("%2.2m"), Variant::currencyFromDouble(1234567.5),
                   QStringLiteral("$1.234.567,50")},
        FormatCase{"MoneyRoundsItsDecimalReading", QStringLiteral("%2.2m"), Variant::fromCurrency(12345650),
                   QStringLiteral("$1.234,57")},
        FormatCase{"NegativeMoney", QStringLiteral("%2.2m"), Variant(-5.0), QStringLiteral("-$5,00")},
        FormatCase{"FixedWithoutThousands", QStringLiteral("%8.1f"), Variant(3141.59), QStringLiteral("  3141,6")},
        FormatCase{"TextIsNotANumber", QStringLiteral("%2.0n"), Variant(QStringLiteral("12")), std::nullopt},
        FormatCase{"NullIsNotANumber", QStringLiteral("%2.2m"), Variant::null(), std::nullopt}),
    caseName<FormatCase>);

TEST(ReportNumberFormatSettings, SeparatorsAndCurrencyComeFromTheSettings)
{
    // A reference to the settings the whole process shares: the assignments below take effect for
    // formats parsed and applied afterwards.
    platform::FormatSettings& settings = platform::formatSettings();
    settings.thousandSeparator = u',';
    settings.decimalSeparator = u'.';
    settings.currencyString = QStringLiteral("US$");
    EXPECT_EQ(ValueFormat::parse(QStringLiteral("%2.0n"))->apply(Variant(1234567.0)), QStringLiteral("1,234,567"));
    EXPECT_EQ(ValueFormat::parse(QStringLiteral("%2.2m"))->apply(Variant(1234.5)), QStringLiteral("US$1,234.50"));
    // Suites that run later in the same process expect the default separators. The checks above
    // are EXPECT rather than ASSERT so that a mismatch still reaches this line.
    platform::resetFormatSettings();
}

// One reason for refusal each: an unknown type letter, no leading percent sign, text after the
// type letter, a dot without digits, and nothing at all.
TEST(ReportNumberFormatSyntax, RefusesWhatIsNotAOneValueFormat)
{
    for (const char* text : {"%2.0x", "2.0n", "%n%", "%.n", ""})
        EXPECT_FALSE(ValueFormat::parse(QString::fromLatin1(text))) << text;
}

} // namespace
