// The layout a step at a time, as the preview drives it, and the engine reading rows that
// come from no dataset at all.
#include "ReportFixture.h"

#include "platform/errors/errors.h"

#include "support/Failures.h"

#include <QDeadlineTimer>

#include <map>

namespace report_tests {
namespace {

using platform::RowSource;
using platform::Variant;

// Every page's texts, in order: what two layouts of the same rows must agree on, the
// moment of printing aside.
std::vector<QStringList> pageTexts(const PreparedReport& report)
{
    // Boxes keep the order in which textBoxes returns them, so two layouts compare equal only if
    // they agree on page breaks as well as on texts.
    std::vector<QStringList> pages;
    for (int index = 0; index < report.pageCount(); ++index) {
        QStringList texts;
        for (const TextBox& box : textBoxes(report.page(index))) {
            if (!box.text.startsWith(QLatin1String("Hora: ")) && !box.text.startsWith(QLatin1String("Fecha: ")))
                texts << box.text;
        }
        pages.push_back(texts);
    }
    return pages;
}

// People as a plain table: the columns the sample template prints, and a row that fails
// to be read when asked to.
class PeopleTable : public RowSource {
public:
    // Rows are counted from 0 here. The default failingRow of -1 never equals current_, which
    // starts at 0 and only grows, so such a table reads to its end.
    explicit PeopleTable(int rows, int failingRow = -1) : rows_(rows), failingRow_(failingRow) {}

    bool rowsOpen() const override { return true; }
    void firstRow() override { current_ = 0; }
    void nextRow() override { ++current_; }
    // With no rows this is true right after firstRow(), as 0 >= 0.
    bool pastLastRow() const override { return current_ >= rows_; }
    Column column(const QString& name) const override
    {
        const auto found = columns_.find(name);
        if (found == columns_.end())
            throw platform::EDatabaseError(QStringLiteral("Campo '%1' no encontrado").arg(name));
        // The handle is the address of the name stored in columns_. A std::map does not move its
        // elements and this one is const, so the handle holds as long as the table does; cellValue
        // and cellText cast it back.
        return Column(&found->second);
    }
    // The columns are fixed at construction, so one constant version is enough.
    quint64 columnsVersion() const override { return 1; }
    Variant cellValue(Column column) const override
    {
        const QString& name = *static_cast<const QString*>(column.handle());
        // The two numeric columns answer before cellText is reached, so the failing row throws
        // through its text columns and not through these. The first row gives 1000.0, the second
        // 1001.0.
        if (name == QLatin1String("SUELDO") || name == QLatin1String("HORAS"))
            return Variant(1000.0 + current_);
        return Variant(cellText(column));
    }
    QString cellText(Column column) const override
    {
        // The index counts from 0 and the message from 1: failingRow 150 reports "La fila 151".
        if (current_ == failingRow_)
            throw platform::EDatabaseError(QStringLiteral("La fila %1 no se pudo leer").arg(current_ + 1));
        const QString& name = *static_cast<const QString*>(column.handle());
        if (name == QLatin1String("CODIGO"))
            return QString::number(current_ + 1);
        // For NOMBRE in the first row this gives "nombre de la fila 1", a text that names both its
        // column and its row, so a misplaced cell shows.
        return QStringLiteral("%1 de la fila %2").arg(name.toLower()).arg(current_ + 1);
    }
    QByteArray cellBytes(Column) const override { return {}; }

private:
    // Key and value are the same name; the value is there for column handles to point to.
    const std::map<QString, QString> columns_ = {
        {QStringLiteral("CODIGO"), QStringLiteral("CODIGO")},   {QStringLiteral("NOMBRE"), QStringLiteral("NOMBRE")},
        {QStringLiteral("APELLIDO"), QStringLiteral("APELLIDO")}, {QStringLiteral("CARGO"), QStringLiteral("CARGO")},
        {QStringLiteral("SUELDO"), QStringLiteral("SUELDO")},   {QStringLiteral("HORAS"), QStringLiteral("HORAS")},
        {QStringLiteral("OBSERVA"), QStringLiteral("OBSERVA")}};
    int rows_;
    int failingRow_;
    int current_ = 0;
};

using StepwiseLayoutTest = DirectoryReportTest;

// Lays out the same 120 people twice, in one go and then page by page, and compares the texts.
TEST_F(StepwiseLayoutTest, StepsOfOnePageMakeThePagesOfAWholeLayout)
{
    addPeople(120);
    // The texts are copied out before the second layout begins, since beginPreparing leaves the
    // engine's report with no pages.
    const std::vector<QStringList> whole = pageTexts(prepare());
    ASSERT_GT(whole.size(), 5U);

    engine.beginPreparing();
    EXPECT_EQ(engine.preparedReport().pageCount(), 0);
    int steps = 0;
    // The deadline never passes, so the limit of one page is what ends a step. The call that
    // completes the layout returns false and is not counted in steps.
    while (engine.prepareMore(QDeadlineTimer(QDeadlineTimer::Forever), 1)) {
        ++steps;
        // Each step ends as soon as its page is complete.
        EXPECT_EQ(engine.preparedReport().pageCount(), steps);
        EXPECT_TRUE(engine.preparing());
        EXPECT_FALSE(engine.complete());
    }
    EXPECT_TRUE(engine.complete());
    EXPECT_FALSE(engine.preparing());
    EXPECT_EQ(pageTexts(engine.preparedReport()), whole);
}

TEST_F(StepwiseLayoutTest, AStepPastItsDeadlineStillPlacesARow)
{
    addPeople(60);
    engine.beginPreparing();
    int steps = 0;
    // QDeadlineTimer(0) has already expired when the call starts, so progress here rests on the
    // row that a step places regardless.
    while (engine.prepareMore(QDeadlineTimer(0)))
        ++steps;
    // One row a step at least: the layout always ends, one step per row at most.
    EXPECT_GT(steps, 0);
    EXPECT_LE(steps, 60);
    EXPECT_TRUE(engine.complete());
    // Codes are given out from 1, so the last of 60 people is "Persona 60"; finding that text on
    // the last page shows that no row was lost between the short steps.
    EXPECT_TRUE(findText(engine.preparedReport().page(engine.preparedReport().pageCount() - 1),
                         QStringLiteral("Persona 60 Pérez")));
}

TEST_F(StepwiseLayoutTest, StoppingKeepsThePagesSoFarAndBeginningAgainStartsOver)
{
    addPeople(120);
    engine.beginPreparing();
    // 120 people take more than five pages, so a limit of two is sure to leave work for
    // stopPreparing to cut off.
    ASSERT_TRUE(engine.prepareMore(QDeadlineTimer(QDeadlineTimer::Forever), 2));
    engine.stopPreparing();
    EXPECT_EQ(engine.preparedReport().pageCount(), 2);
    EXPECT_FALSE(engine.preparing());
    EXPECT_FALSE(engine.complete());
    // Once stopped, the layout cannot be resumed: the call returns false and the count stays at
    // two pages. Only beginPreparing starts a new one, from no pages.
    EXPECT_FALSE(engine.prepareMore(QDeadlineTimer(QDeadlineTimer::Forever)));
    EXPECT_EQ(engine.preparedReport().pageCount(), 2);

    engine.beginPreparing();
    EXPECT_EQ(engine.preparedReport().pageCount(), 0);
    while (engine.prepareMore(QDeadlineTimer(QDeadlineTimer::Forever)))
        ;
    EXPECT_TRUE(engine.complete());
    EXPECT_GT(engine.preparedReport().pageCount(), 2);
}

TEST_F(StepwiseLayoutTest, LaysOutRowsOfASourceThatIsNoDataset)
{
    PeopleTable table(40);
    // Takes the place of the people dataset under the name used by the template. The engine gets
    // the table's address, so the table has to stay in place while pages are laid out.
    engine.setDataSet(QStringLiteral("Personas"), &table);
    const PreparedReport& report = prepare();
    ASSERT_GT(report.pageCount(), 1);
    EXPECT_TRUE(findText(report.page(0), QStringLiteral("nombre de la fila 1 apellido de la fila 1")));
    EXPECT_TRUE(findText(report.page(report.pageCount() - 1), QStringLiteral("cargo de la fila 40")));
}

TEST_F(StepwiseLayoutTest, ARowThatCannotBeReadStopsTheLayoutWithThePagesBeforeIt)
{
    // Index 150 is the 151st of 200 rows, far enough down for complete pages to come before it.
    PeopleTable table(200, 150);
    engine.setDataSet(QStringLiteral("Personas"), &table);
    engine.beginPreparing();
    // The first page fills before the failing row is reached, so this step succeeds and the error
    // comes out of a later call.
    ASSERT_TRUE(engine.prepareMore(QDeadlineTimer(QDeadlineTimer::Forever), 1));
    QString kind;
    EXPECT_EQ(test_support::failureOf(
                  [&] {
                      while (engine.prepareMore(QDeadlineTimer(QDeadlineTimer::Forever)))
                          ;
                  },
                  &kind),
              QStringLiteral("La fila 151 no se pudo leer"));
    EXPECT_EQ(kind, QStringLiteral("EDatabaseError"));
    EXPECT_FALSE(engine.preparing());
    EXPECT_FALSE(engine.complete());
    // An error in a step ends the layout, yet the pages laid out before it can still be read.
    EXPECT_GT(engine.preparedReport().pageCount(), 1);
    // A whole preparation that fails leaves nothing, as before.
    EXPECT_NE(test_support::failureOf([&] { engine.prepare(); }), test_support::kNoError);
    EXPECT_EQ(engine.preparedReport().pageCount(), 0);
}

} // namespace
} // namespace report_tests
