// What a dataset hands on beyond its rows: the XML data packet it saves and loads (with
// and without its change log), the notifications its data sources and links pass to
// controls, the table model a grid draws, and the memory its rows take.

#include "ServedData.h"

#include "platform/dataset/DataSetTableModel.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/XmlDataPacket.h"
#include "platform/errors/errors.h"
#include "platform/format/FormatSettings.h"
#include "support/Failures.h"
#include "support/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using test_support::failureOf;

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>

using namespace platform;
using namespace dataset_test;

namespace {

// Compares two change logs field list first, then row by row, including each row's kind and its
// old and new values. The row count is an ASSERT because the loop indexes both lists, and a
// shorter actual list would be read past its end. Being inside a void helper, that ASSERT leaves
// only this function: the calling test goes on.
void expectSameChanges(const Delta& actual, const Delta& expected)
{
    EXPECT_EQ(actual.fields, expected.fields);
    ASSERT_EQ(actual.rows.size(), expected.rows.size());
    for (std::size_t row = 0; row < expected.rows.size(); ++row) {
        // Adds the row number to the message of each check below, which would otherwise not tell
        // which row differs.
        SCOPED_TRACE(row);
        EXPECT_EQ(actual.rows[row].kind, expected.rows[row].kind);
        EXPECT_EQ(actual.rows[row].oldValues, expected.rows[row].oldValues);
        EXPECT_EQ(actual.rows[row].newValues, expected.rows[row].newValues);
    }
}

// Reads one column of a FrmMaletin note straight from the server, past the datasets under test, so
// it shows what applying the updates really wrote. An invalid result becomes the marker
// "<ninguna>", which can't be mistaken for an empty text. The column name is pasted into the SQL
// as it stands, so pass a literal column name.
QString noteColumn(int number, const char* column)
{
    const QVariant value = database().value(
        QStringLiteral("SELECT %1 FROM GN_NOTAS WHERE FOR_NOTA = 'FrmMaletin' AND RMT_NOTA = %2")
            .arg(QString::fromLatin1(column))
            .arg(number));
    return value.isValid() ? value.toString() : QStringLiteral("<ninguna>");
}

} // namespace

// --- XML data packets ---------------------------------------------------------------

TEST(XmlDataPacket, EveryColumnTypeOfTheServerComesBackAsItWasServed)
{
    // The ORDER BY matters: the checks further down address the rows by record number and expect a
    // certain kind of row at each one.
    const auto served = servedDataSet(QStringLiteral("QryTipos"), QStringLiteral("DtsPTemporal"),
                                      QStringLiteral("SELECT * FROM PR_TIPOS ORDER BY COD_TIPO"));
    served->open();
    std::vector<FieldType> types;
    for (const Field* field : served->fields())
        types.push_back(field->dataType());
    // The types are compared in column order and with ASSERT, since the round trip only covers
    // each type if the server really served one column of it.
    ASSERT_EQ(types, (std::vector<FieldType>{FieldType::SmallInt, FieldType::Integer, FieldType::LargeInt,
                                             FieldType::Boolean, FieldType::Float, FieldType::Date, FieldType::Time,
                                             FieldType::DateTime, FieldType::String, FieldType::Memo,
                                             FieldType::Blob}));
    ASSERT_EQ(served->recordCount(), 3);

    // Saved without the change log, so the loaded copy must report no changes.
    const QByteArray xml = served->saveToXml(false);
    // Looks for the raw UTF-8 bytes in the packet. Accented letters written as numeric character
    // references would read back equally well but fail here.
    EXPECT_TRUE(xml.contains(QStringLiteral("Compañía Ñandú — «año»").toUtf8())) << "Spanish text is written as text";

    ClientDataSet loaded;
    loaded.loadFromXml(xml);
    // Fields and cells are compared as a whole against the served dataset. That can't notice a
    // value already lost before saving, so the checks after it pin single values of the loaded
    // copy.
    EXPECT_EQ(loaded.data().fields, served->data().fields);
    EXPECT_EQ(loaded.data().cells, served->data().cells);
    EXPECT_EQ(loaded.changeCount(), 0);

    // Record numbers start at 1. The first row carries full values, the second the NULLs, the
    // third the empty values.
    loaded.setRecNo(1);
    EXPECT_EQ(loaded.fieldByName(QStringLiteral("BIN_DATO")).asBytes().size(), 256);
    // "Línea uno" is 9 characters and the line break 2, hence the 11. The break is worth a check
    // because an XML reader normalises raw line breaks, so a CR LF survives only if it was written
    // in escaped form.
    EXPECT_EQ(loaded.fieldByName(QStringLiteral("LIT_MEMO")).asString().left(11), QStringLiteral("Línea uno\r\n"));
    loaded.setRecNo(2);
    EXPECT_TRUE(loaded.fieldByName(QStringLiteral("NOM_TEXT")).isNull());
    EXPECT_TRUE(loaded.fieldByName(QStringLiteral("FEC_DATO")).isNull());
    loaded.setRecNo(3);
    EXPECT_FALSE(loaded.fieldByName(QStringLiteral("NOM_TEXT")).isNull()) << "the empty text is not NULL";
    EXPECT_FALSE(loaded.fieldByName(QStringLiteral("BIN_DATO")).isNull());
    EXPECT_FALSE(loaded.fieldByName(QStringLiteral("IND_ACTI")).asBoolean());
}

TEST(XmlDataPacket, AChangeLogSavedToAFileIsAppliedLaterByAnotherDataset)
{
    // The date further down is given as day-first text, so the format settings must be in their
    // known state whatever an earlier test left in them.
    resetFormatSettings();
    // The delete comes first so that rows 1 and 2 can be inserted whatever notes of this form are
    // already there, and so that row 3 is free for the record appended below.
    database().exec(QStringLiteral(
        "DELETE FROM GN_NOTAS WHERE FOR_NOTA = 'FrmMaletin';"
        "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA, FEC_NOTA, LIT_NOTA, TIP_ALER) VALUES"
        " ('FrmMaletin', 1, 'Vacaciones', '2024-03-01 08:00:00', NULL, 'G'),"
        " ('FrmMaletin', 2, 'Incapacidad', '2024-03-04 09:30:00', 'Radicada', 'G');"));
    const QString query = QStringLiteral("SELECT FOR_NOTA, RMT_NOTA, TEM_NOTA, FEC_NOTA, LIT_NOTA FROM GN_NOTAS"
                                         " WHERE FOR_NOTA = 'FrmMaletin' ORDER BY RMT_NOTA");
    const auto edited = servedDataSet(QStringLiteral("QryNotas"), QStringLiteral("DtsPGnNotas"), query);
    edited->open();
    // Holds the characters that XML markup or attribute handling could damage: a CR LF, a tab,
    // angle brackets, an ampersand and double quotes, beside non-ASCII quotation marks.
    const QString memo = QStringLiteral("Seguimiento del caso:\r\n\t«revisar» <pronto> & \"con calma\"");
    // Opening leaves the dataset on its first record, so this edit changes note 1. The move that
    // follows reaches note 2, which is deleted, and the append adds note 3.
    edited->edit();
    edited->fieldByName(QStringLiteral("LIT_NOTA")).setAsString(memo);
    edited->post();
    edited->next();
    edited->deleteRecord();
    edited->append();
    edited->fieldByName(QStringLiteral("FOR_NOTA")).setAsString(QStringLiteral("FrmMaletin"));
    edited->fieldByName(QStringLiteral("RMT_NOTA")).setAsInteger(3);
    edited->fieldByName(QStringLiteral("TEM_NOTA")).setAsString(QStringLiteral("Capacitación en ofimática"));
    edited->fieldByName(QStringLiteral("FEC_NOTA")).setAsString(QStringLiteral("14/03/2024 16:30:00"));
    edited->post();
    // One modified, one deleted and one inserted record. Setting four fields of the new record
    // still counts as one change.
    ASSERT_EQ(edited->changeCount(), 3);

    // Without the change log the packet holds the rows as they stand now.
    ClientDataSet current;
    // The edits are part of the saved values but no longer marked as pending: the cells equal the
    // edited ones while the change count is 0.
    current.loadFromXml(edited->saveToXml(false));
    EXPECT_EQ(current.changeCount(), 0);
    EXPECT_EQ(current.data().cells, edited->data().cells);

    // The folder and the file in it are removed when this object goes out of scope, so it has to
    // outlive the load below.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("notas.xml"));
    edited->saveToFile(file, true);
    // This dataset is never opened: its rows and its change log come from the file alone. It has
    // the same query and provider name as the first one, and the server still holds the original
    // two notes, as nothing has been applied yet.
    const auto later = servedDataSet(QStringLiteral("QryNotas"), QStringLiteral("DtsPGnNotas"), query);
    later->loadFromFile(file);
    EXPECT_EQ(later->changeCount(), 3);
    EXPECT_EQ(later->data().cells, edited->data().cells);
    // The deleted note is no longer among the rows, so comparing the cells can't show whether its
    // deletion was saved. Only the comparison of the change logs does.
    expectSameChanges(later->delta(), edited->delta());
    later->first();
    EXPECT_EQ(later->updateStatus(), UpdateStatus::Modified);
    later->last();
    EXPECT_EQ(later->updateStatus(), UpdateStatus::Inserted);

    // The first dataset never applies its changes, so what the server holds after this call came
    // through the file.
    EXPECT_EQ(later->applyUpdates(-1), 0);
    EXPECT_EQ(noteColumn(1, "LIT_NOTA"), memo) << "line breaks, tabs and markup survive the file and the server";
    EXPECT_EQ(noteColumn(2, "TEM_NOTA"), QStringLiteral("<ninguna>"));
    EXPECT_EQ(noteColumn(3, "TEM_NOTA"), QStringLiteral("Capacitación en ofimática"));
    // The date entered as 14/03/2024 is stored in year-first form, which shows that day and month
    // weren't swapped on the way.
    EXPECT_EQ(noteColumn(3, "FEC_NOTA"), QStringLiteral("2024-03-14 16:30:00"));
}

// Covers a dataset built from its own field definitions, without a server, with values that lose
// digits when they pass through a double or a shortened decimal text.
TEST(XmlDataPacket, LocalCurrencyAndLargeValuesKeepEveryDigit)
{
    ClientDataSet local;
    local.setObjectName(QStringLiteral("CdsLocal"));
    local.addField(QStringLiteral("VAL_MONE"), FieldType::Currency);
    local.addField(QStringLiteral("NUM_LARG"), FieldType::LargeInt);
    local.addField(QStringLiteral("VAL_REAL"), FieldType::Float);
    local.createDataSet();
    // 9007199254740993 is 2^53 + 1, the first whole number a double can't hold: passed through one
    // it would come back as 9007199254740992. The second currency amount has 18 digits, also more
    // than a double keeps. One third needs 17 significant digits in decimal to read back as the
    // same double.
    const std::vector<std::vector<Variant>> rows = {
        {Variant::fromCurrency(-12345678), Variant(qint64{-9007199254740993}), Variant(1.0 / 3.0)},
        {Variant::fromCurrency(922337203685477580), Variant(qint64{9007199254740993}), Variant(-0.0)},
    };
    for (const auto& values : rows) {
        local.append();
        for (int column = 0; column < 3; ++column)
            local.field(column)->setValue(values[static_cast<std::size_t>(column)]);
        local.post();
    }
    ClientDataSet loaded;
    // Saved with the change log this time. Both rows were appended and never applied, so the
    // loaded copy must still count 2 pending changes.
    loaded.loadFromXml(local.saveToXml(true));
    EXPECT_EQ(loaded.data().cells, local.data().cells);
    EXPECT_EQ(loaded.changeCount(), 2);
    loaded.first();
    EXPECT_EQ(loaded.fieldByName(QStringLiteral("VAL_MONE")).asString(), Variant::fromCurrency(-12345678).toString());
}

TEST(XmlDataPacket, TextsKeepEveryControlCharacterAndTheirBackslashes)
{
    std::vector<std::pair<std::string, QString>> cases;
    // Runs through the 32 codes from 0 to 0x1F. XML 1.0 allows only tab, line feed and carriage
    // return among them, so the others can't appear in the packet as themselves and need the
    // packet's own escape. The letters on both sides show that nothing next to the character is
    // lost.
    for (char16_t code = 0; code < 0x20; ++code)
        cases.emplace_back("U+" + std::to_string(code), QStringLiteral("a") + QChar(code) + QStringLiteral("b"));
    // As the backslash starts an escape, it has to be escaped itself. These texts are the ones
    // that break if it isn't: one ending in a backslash, one spelling out \x0C that must not turn
    // into a form feed, and a folder whose \xls begins like an escape.
    cases.emplace_back("lone backslash", QStringLiteral("\\"));
    cases.emplace_back("backslash at the end", QStringLiteral("fin\\"));
    cases.emplace_back("text that reads like an escape", QStringLiteral("\\x0C y \\\\"));
    cases.emplace_back("folder", QStringLiteral("C:\\Datos\\xls\\acta.pdf"));
    cases.emplace_back("page break in a memo", QStringLiteral("Hoja 1\fHoja 2\r\n\tfin"));
    for (const auto& [name, text] : cases) {
        XmlDataPacket packet;
        // The same text goes through a String and a Memo field, so both types are held to the same
        // escaping.
        packet.fields = {{QStringLiteral("TEM_NOTA"), FieldType::String, 50}, {QStringLiteral("LIT_NOTA"), FieldType::Memo}};
        XmlRow row;
        // The row is marked as modified because original values are accepted only on such rows; an
        // ORIGINAL in an unchanged one is refused.
        row.state = XmlRowState::Modified;
        row.sequence = 1;
        // The doubled text puts the end of the text right before its beginning: "fin\" becomes
        // "fin\fin\", where the first backslash is followed by a letter that must not be taken as
        // part of an escape.
        row.values = {Variant(text), Variant(text + text)};
        row.original = {Variant(QStringLiteral("antes")), Variant(text)};
        packet.rows.push_back(row);
        const XmlDataPacket read = readXmlDataPacket(writeXmlDataPacket(packet));
        // Guards the access to the first row below. A failure here ends the test, so the remaining
        // texts aren't tried.
        ASSERT_EQ(read.rows.size(), 1U) << name;
        EXPECT_EQ(read.rows[0].values, row.values) << name;
        EXPECT_EQ(read.rows[0].original, row.original) << name;
    }
}

TEST(XmlDataPacket, PacketsOfTheFirstVersionKeepTheirTextsAsWritten)
{
    const XmlDataPacket read = readXmlDataPacket(
        "<DATAPACKET Version=\"1\"><METADATA><FIELDS><FIELD attrname=\"RUT_FILE\" fieldtype=\"String\" width=\"250\"/>"
        "</FIELDS></METADATA><ROWDATA><ROW RUT_FILE=\"C:\\Datos\\x0C\\\"/></ROWDATA></DATAPACKET>");
    ASSERT_EQ(read.rows.size(), 1U);
    EXPECT_EQ(read.rows[0].values[0].toString(), QStringLiteral("C:\\Datos\\x0C\\"));
}

TEST(XmlDataPacket, TextThatIsNoPacketIsRefusedAndTheOpenDataStays)
{
    struct Case {
        const char* name;
        const char* xml;
        const char16_t* detail; // null: the XML reader's own words
    };
    // Each packet breaks one rule, so the message shows which check refused it. The bad date has
    // the right shape but names February 30. The currency value would fit a signed 64-bit integer,
    // so it is the narrower range of Currency that refuses it. The three escape cases declare
    // version 2, as version 1 takes backslashes literally; \x41 is the letter A, which XML can
    // hold directly and which must therefore not be escaped.
    const Case cases[] = {
        {"not xml", "esto no es XML", nullptr},
        {"another document", "<?xml version=\"1.0\"?><FACTURA/>", u"falta el elemento DATAPACKET"},
        {"unknown type",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"Texto\"/></FIELDS></METADATA></DATAPACKET>",
         u"campo 'A'"},
        {"bad date",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"F\" fieldtype=\"Date\"/></FIELDS></METADATA>"
         "<ROWDATA><ROW F=\"2024-02-30\"/></ROWDATA></DATAPACKET>",
         u"fecha '2024-02-30'"},
        {"bad number",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"Integer\"/></FIELDS></METADATA>"
         "<ROWDATA><ROW N=\"doce\"/></ROWDATA></DATAPACKET>",
         u"valor 'doce' de tipo Integer"},
        {"currency beyond its range",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"C\" fieldtype=\"Currency\"/></FIELDS></METADATA>"
         "<ROWDATA><ROW C=\"1841471847635936142\"/></ROWDATA></DATAPACKET>",
         u"valor '1841471847635936142' de tipo Currency"},
        {"field after the rows",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"Integer\"/></FIELDS></METADATA>"
         "<ROWDATA><ROW A=\"1\"/><FIELD attrname=\"B\" fieldtype=\"Integer\"/></ROWDATA></DATAPACKET>",
         u"campo 'B' después de las filas"},
        {"field named twice",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"Integer\"/>"
         "<FIELD attrname=\"A\" fieldtype=\"Float\"/></FIELDS></METADATA></DATAPACKET>",
         u"campo 'A' repetido"},
        {"original of an unchanged row",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"Integer\"/></FIELDS></METADATA>"
         "<ROWDATA><ROW A=\"1\"><ORIGINAL A=\"2\"/></ROW></ROWDATA></DATAPACKET>",
         u"ORIGINAL en una fila que no fue modificada"},
        {"unknown escape",
         "<DATAPACKET Version=\"2\"><METADATA><FIELDS><FIELD attrname=\"T\" fieldtype=\"Memo\"/></FIELDS></METADATA>"
         "<ROWDATA><ROW T=\"a\\qb\"/></ROWDATA></DATAPACKET>",
         u"secuencia de escape en 'a\\qb'"},
        {"escape cut short",
         "<DATAPACKET Version=\"2\"><METADATA><FIELDS><FIELD attrname=\"T\" fieldtype=\"Memo\"/></FIELDS></METADATA>"
         "<ROWDATA><ROW T=\"fin\\x0\"/></ROWDATA></DATAPACKET>",
         u"secuencia de escape en 'fin\\x0'"},
        {"escape of a character XML holds",
         "<DATAPACKET Version=\"2\"><METADATA><FIELDS><FIELD attrname=\"T\" fieldtype=\"Memo\"/></FIELDS></METADATA>"
         "<ROWDATA><ROW T=\"\\x41\"/></ROWDATA></DATAPACKET>",
         u"secuencia de escape en '\\x41'"},
    };
    // One open dataset goes through all cases. Its 4 records have to be there after every refusal,
    // so a load must not touch the open data before the packet has proved valid.
    const auto data = employees();
    data->open();
    const QString prefix = QStringLiteral("Paquete de datos XML no válido: ");
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString message = failureOf([&] { data->loadFromXml(QByteArray(row.xml)); });
        // Where a detail is given, the whole message must match, not just contain it. The XML
        // reader's own wording isn't fixed by this program, so there only the prefix and some text
        // after it are required.
        if (row.detail)
            EXPECT_EQ(message, prefix + QString::fromUtf16(row.detail)) << row.name;
        else
            EXPECT_TRUE(message.startsWith(prefix) && message.size() > prefix.size()) << row.name;
        EXPECT_EQ(data->recordCount(), 4) << row.name;
    }
}

// --- data sources and links ---------------------------------------------------------

namespace {

// What a control bound to the dataset hears, in order.
class RecordingLink : public DataLink {
public:
    // A notification repeated at once redraws nothing new, so repeats count once.
    QStringList take()
    {
        // Taking the events also empties the log, so each check sees only what happened since the
        // previous one.
        QStringList events = std::exchange(events_, {});
        // std::unique drops only neighbouring repeats: "record", "record", "dataSet", "record"
        // becomes "record", "dataSet", "record". The order of different events is still checked.
        events.erase(std::unique(events.begin(), events.end()), events.end());
        return events;
    }

protected:
    // The state is read at the moment of the call, so the link must already have its new state
    // when it is notified.
    void activeChanged() override { events_ << (active() ? "active" : "inactive"); }
    void editingChanged() override { events_ << (editing() ? "editing" : "browsing"); }
    void dataSetChanged() override { events_ << "dataSet"; }
    void dataSetScrolled() override { events_ << "scrolled"; }
    void layoutChanged() override { events_ << "layout"; }
    // A null field means that the record as a whole changed; otherwise the event names the field.
    void recordChanged(Field* field) override { events_ << (field ? "record " + field->fieldName() : "record"); }
    void updateData() override { events_ << "updateData"; }

private:
    QStringList events_;
};

} // namespace

TEST(DataLinks, LinksHearEveryChangeOfTheirDatasetOnce)
{
    // Not const, because the test destroys the dataset itself at the end, before the source and
    // the link that refer to it.
    auto data = employees();
    DataSource source;
    RecordingLink link;
    link.setDataSource(&source);
    source.setDataSet(data.get());
    // Drops whatever attaching the source and the dataset caused, so the first check starts with
    // the opening.
    link.take();
    // Unlike the link's log this one is never emptied. It collects the source's events over the
    // whole test and is compared once, after the close.
    QStringList sourceEvents;
    source.onStateChange = [&sourceEvents](DataSource& changed) {
        sourceEvents << QStringLiteral("state %1").arg(static_cast<int>(changed.state()));
    };
    source.onDataChange = [&sourceEvents](DataSource&, Field* field) {
        sourceEvents << (field ? "data " + field->fieldName() : QStringLiteral("data"));
    };

    data->open();
    EXPECT_EQ(link.take(), QStringList({"active", "dataSet"}));
    data->next();
    EXPECT_EQ(link.take(), QStringList({"scrolled"}));
    data->edit();
    EXPECT_EQ(link.take(), QStringList({"editing"}));
    data->fieldByName(QStringLiteral("NOM_EMPL")).setAsString(QStringLiteral("Bruna"));
    EXPECT_EQ(link.take(), QStringList({"record NOM_EMPL"}));
    data->post();
    // The order matters: updateData comes first, while the record can still be written, so
    // controls can store their pending text before the dataset leaves edit state and the rows are
    // announced as changed.
    EXPECT_EQ(link.take(), QStringList({"updateData", "browsing", "dataSet"}));
    data->fieldByName(QStringLiteral("NOM_EMPL")).setDisplayLabel(QStringLiteral("Nombre"));
    EXPECT_EQ(link.take(), QStringList({"layout"}));

    // A walk with controls disabled is one change when they come back.
    data->disableControls();
    for (data->first(); !data->eof(); data->next()) {
    }
    // An edit that is cancelled while controls are disabled leaves no trace: no editing or
    // browsing event is delivered later.
    data->edit();
    data->cancel();
    EXPECT_EQ(link.take(), QStringList());
    data->enableControls();
    EXPECT_EQ(link.take(), QStringList({"dataSet"}));

    // A disabled source shows its links a closed dataset and tells them nothing.
    source.setEnabled(false);
    EXPECT_EQ(link.take(), QStringList({"inactive"}));
    data->first();
    EXPECT_EQ(link.take(), QStringList());
    source.setEnabled(true);
    // Only "active" arrives, without a "dataSet" after it, although the dataset moved to its first
    // record meanwhile. A control has to read everything anew on this event alone.
    EXPECT_EQ(link.take(), QStringList({"active"}));

    data->close();
    EXPECT_EQ(link.take(), QStringList({"inactive", "dataSet"}));
    // The numbers are the dataset states as the source reports them: 0 closed, 1 browsing, 2
    // editing. The last three entries come from disabling the source, enabling it and closing the
    // dataset. So a disabled source reports state 0 although its dataset is still open.
    EXPECT_EQ(sourceEvents, QStringList({"state 1", "data", "data", "state 2", "data NOM_EMPL", "state 1", "data",
                                         "data", "state 1", "data", "state 0", "state 1", "state 0"}));

    // A dataset that goes away leaves its sources without one.
    data->open();
    link.take();
    data.reset();
    EXPECT_EQ(source.dataSet(), nullptr);
    EXPECT_FALSE(link.active());
}

TEST(DataLinks, AFieldLinkShowsItsFieldAndWritesThePendingEditBeforeThePost)
{
    const auto data = employees();
    DataSource source;
    source.setDataSet(data.get());
    // An edit box over NOM_EMPL.
    FieldDataLink box;
    QString shown;
    int showings = 0;
    // Both callbacks are set before the box gets its source, so the showing caused by the
    // attachment is recorded too. The field is null while the dataset is closed or the source is
    // disabled, hence the check.
    box.onDataChange = [&] {
        shown = box.field() ? box.field()->displayText() : QStringLiteral("<sin campo>");
        ++showings;
    };
    QString typed;
    // Stands for the control handing over its text. The link calls it when the dataset asks for
    // pending data, and it writes whatever "typed" holds at that moment.
    box.onUpdateData = [&] { box.field()->setAsString(typed); };
    box.setDataSource(&source);
    box.setFieldName(QStringLiteral("NOM_EMPL"));
    EXPECT_EQ(shown, QStringLiteral("<sin campo>"));
    EXPECT_FALSE(box.canModify());

    data->open();
    EXPECT_EQ(shown, QStringLiteral("Ana"));
    data->next();
    EXPECT_EQ(shown, QStringLiteral("Bruno"));

    // The user types: the box puts the dataset into edit state and writes on post.
    ASSERT_TRUE(box.canModify());
    EXPECT_TRUE(box.edit());
    typed = QStringLiteral("Bruna");
    // Marks the typed text as pending. The field still holds the old value until the post fetches
    // the new one through onUpdateData.
    box.setModified();
    const int before = showings;
    data->fieldByName(QStringLiteral("SAL_BASI")).setAsFloat(2400);
    EXPECT_EQ(showings, before) << "another field's change does not redraw the box";
    // Posting first fetches the pending text, then stores the record. That is why the name is
    // "Bruna" afterwards although no line here sets it on the field directly.
    data->post();
    EXPECT_FALSE(box.modified());
    EXPECT_EQ(data->fieldByName(QStringLiteral("NOM_EMPL")).asString(), QStringLiteral("Bruna"));
    EXPECT_EQ(shown, QStringLiteral("Bruna"));

    // A change made by code shows at once; reset drops what the user typed.
    data->edit();
    data->fieldByName(QStringLiteral("NOM_EMPL")).setAsString(QStringLiteral("Bruno"));
    EXPECT_EQ(shown, QStringLiteral("Bruno"));
    typed = QStringLiteral("descartado");
    box.setModified();
    // Clears the pending mark but not "typed". If the post still called onUpdateData, "descartado"
    // would land in the field and the check below would fail.
    box.reset();
    data->post();
    EXPECT_EQ(data->fieldByName(QStringLiteral("NOM_EMPL")).asString(), QStringLiteral("Bruno"));

    // A disabled source shows the box no field; enabled again, the box shows the record
    // the dataset moved to meanwhile.
    source.setEnabled(false);
    EXPECT_EQ(shown, QStringLiteral("<sin campo>"));
    // Moves from the second record to the third while the box can't hear it. Enabling the source
    // must make the box read the current record, not the one it last showed.
    data->next();
    source.setEnabled(true);
    EXPECT_EQ(shown, QStringLiteral("Carmen"));

    box.setReadOnly(true);
    EXPECT_FALSE(box.canModify());
    // A refused edit must also leave the dataset alone, so its state is checked to be still
    // browsing.
    EXPECT_FALSE(box.edit());
    EXPECT_EQ(data->state(), DataSetState::Browse);
}

// --- the table model of grids --------------------------------------------------------

namespace {

// Collects the titles as a view would, through the public model interface and in column order.
QStringList headers(const QAbstractItemModel& model)
{
    QStringList titles;
    for (int column = 0; column < model.columnCount(); ++column)
        titles << model.headerData(column, Qt::Horizontal).toString();
    return titles;
}

// Reads a row in the default display role, so it yields the formatted text of the cells and not
// their raw values.
QStringList rowText(const QAbstractItemModel& model, int row)
{
    QStringList cells;
    for (int column = 0; column < model.columnCount(); ++column)
        cells << model.data(model.index(row, column)).toString();
    return cells;
}

} // namespace

TEST(DataSetTableModel, ColumnsAreTheVisibleFieldsByLabelAndCellsTheirDisplayText)
{
    resetFormatSettings();
    const auto data = employees();
    DataSource source;
    source.setDataSet(data.get());
    DataSetTableModel model;
    // Attached before the model has any data, the tester checks the model's consistency at each
    // signal it sends, for instance that row counts match the announced inserts and removals. In
    // Fatal mode a violation aborts the run. Declared after the model, it is destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setDataSource(&source);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);

    data->open();
    // The model is already attached and the dataset open, so these changes to the fields must
    // reach it through notifications and not just through the opening.
    data->fieldByName(QStringLiteral("NOM_EMPL")).setDisplayLabel(QStringLiteral("Nombre"));
    data->fieldByName(QStringLiteral("SAL_BASI")).setDisplayLabel(QStringLiteral("Salario básico"));
    // In the pattern the comma stands for the thousands separator and the point for the decimal
    // one. The output uses those of the format settings, so 1500.5 is shown as 1.500,50.
    data->fieldByName(QStringLiteral("SAL_BASI")).setDisplayFormat(QStringLiteral("#,##0.00"));
    data->fieldByName(QStringLiteral("COD_ESCA")).setVisible(false);
    EXPECT_EQ(headers(model), QStringList({"COD_EMPL", "Nombre", "Salario básico", "FEC_INGR"}));
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(rowText(model, 0), QStringList({"1", "Ana", "1.500,50", "15/03/2023"}));
    EXPECT_EQ(rowText(model, 3), QStringList({"4", "Daniel", "900,00", "09/01/2024"}));
    // Rows count from 0 and their vertical headers from 1, so row 2 is titled 3.
    EXPECT_EQ(model.headerData(2, Qt::Vertical), QVariant(3));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::EditRole), QVariant(QStringLiteral("Ana")));
    EXPECT_EQ(data->recNo(), 1) << "cells are read in place";

    // Moving a field to index 0 shifts the others right without changing their order. The hidden
    // COD_ESCA keeps its place in the dataset and takes no column until it is made visible again.
    data->fieldByName(QStringLiteral("FEC_INGR")).setIndex(0);
    EXPECT_EQ(headers(model), QStringList({"FEC_INGR", "COD_EMPL", "Nombre", "Salario básico"}));
    data->fieldByName(QStringLiteral("COD_ESCA")).setVisible(true);
    EXPECT_EQ(model.columnCount(), 5);
}

TEST(DataSetTableModel, FollowsMovesEditsInsertsDeletesAndClose)
{
    const auto data = employees();
    DataSource source;
    source.setDataSet(data.get());
    DataSetTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setDataSource(&source);
    data->open();
    // The spies are created after the opening, so the signals it sends aren't counted.
    QSignalSpy current(&model, &DataSetTableModel::currentRowChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // No field is hidden in this test, so the model's columns match the dataset's fields and
    // NOM_EMPL is the second one.
    constexpr int kName = 1;

    data->setRecNo(3);
    ASSERT_EQ(current.count(), 1);
    // Record 3 is row 2, as record numbers start at 1 and rows at 0. Taking the signal also
    // removes it from the spy.
    EXPECT_EQ(current.takeFirst().at(0).toInt(), 2);
    EXPECT_EQ(model.currentRow(), 2);

    // Editing redraws the row being edited, not the whole grid.
    data->edit();
    data->fieldByName(QStringLiteral("NOM_EMPL")).setAsString(QStringLiteral("Carmela"));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_FALSE(changed.isEmpty());
    // The first argument of dataChanged is the top left index of the changed area, so its row is
    // the record being edited.
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 2);
    // The change isn't posted yet: for the row in edit state the model has to show the edit
    // buffer, not the stored row.
    EXPECT_EQ(model.data(model.index(2, kName)).toString(), QStringLiteral("Carmela"));
    data->post();
    EXPECT_EQ(model.data(model.index(2, kName)).toString(), QStringLiteral("Carmela"));

    // The record being inserted is a row of its own until it is posted or cancelled.
    data->append();
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.currentRow(), 4);
    data->fieldByName(QStringLiteral("COD_EMPL")).setAsInteger(5);
    data->fieldByName(QStringLiteral("NOM_EMPL")).setAsString(QStringLiteral("Eva"));
    EXPECT_EQ(model.data(model.index(4, kName)).toString(), QStringLiteral("Eva"));
    data->post();
    // Posting turns the temporary row into a stored one, so the count stays at 5. The cancelled
    // insert below goes from 6 back to 5 instead.
    EXPECT_EQ(model.rowCount(), 5);
    data->insert();
    EXPECT_EQ(model.rowCount(), 6);
    data->cancel();
    EXPECT_EQ(model.rowCount(), 5);

    data->first();
    data->deleteRecord();
    EXPECT_EQ(model.rowCount(), 4);
    // Ana's row was the first, so Bruno moves up to row 0, which the model must show without being
    // reopened.
    EXPECT_EQ(model.data(model.index(0, kName)).toString(), QStringLiteral("Bruno"));

    data->close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(model.currentRow(), -1);
    data->open();
    EXPECT_EQ(model.rowCount(), 4) << "the server's rows again: nothing was applied";
}

// --- memory of the rows -------------------------------------------------------------

namespace {

// The second number in /proc/self/statm is the resident size in pages, so 10000 pages of 4096
// bytes give 40,960,000 bytes. It counts the whole process, so only a difference between two
// readings tells something about the rows. It works only on Linux.
qint64 residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    qint64 pages = 0;
    qint64 resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

double megabytes(qint64 bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// A hundred thousand employees of thirty columns: codes, names and addresses with
// accents, dates, date-times, money, flags, some memos and pictures, and NULLs.
const char* const kManyRows = R"sql(
DROP TABLE IF EXISTS PR_MASIV;
CREATE TABLE PR_MASIV (
    COD_REGI INTEGER NOT NULL PRIMARY KEY, COD_EMPR SMALLINT, COD_EMPL FLOAT, NOM_EMPL CHAR(25),
    APE_EMPL CHAR(40), SEX_EMPL CHAR(1), FEC_NACI DATE, FEC_INGR DATE, FEC_RETI DATE, COD_CARG CHAR(6),
    NOM_CARG CHAR(40), COD_CCOS SMALLINT, NOM_CCOS CHAR(60), RMT_PLAN INTEGER, SAL_BASI FLOAT,
    SAL_PROM FLOAT, VAL_AUXI FLOAT, NUM_HORA SMALLINT, NUM_DIAS INTEGER, NUM_CUEN BIGINT, COD_ESCA CHAR(5),
    IND_ACTI BOOLEAN, ACT_USUA CHAR(8), ACT_HORA DATETIME, ACT_ESTA CHAR(1), DIR_EMPL CHAR(60),
    TEL_EMPL CHAR(15), OBS_EMPL TEXT, FOT_EMPL BLOB, FEC_ULTI DATETIME);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO PR_MASIV SELECT
    i, 1 + i % 4, 10000000 + i,
    CASE i % 4 WHEN 0 THEN 'José Ángel' WHEN 1 THEN 'María Inés' WHEN 2 THEN 'Ramón' ELSE 'Lucía' END,
    printf('Gómez Muñoz %d', i), CASE i % 2 WHEN 0 THEN 'M' ELSE 'F' END,
    date('1960-01-01', '+' || (i % 15000) || ' days'), date('2000-01-01', '+' || (i % 8000) || ' days'),
    CASE WHEN i % 10 = 0 THEN date('2024-01-01', '+' || (i % 300) || ' days') END,
    printf('C%05d', i % 500), printf('Profesional universitario grado %d', i % 30), i % 120,
    printf('Centro de costos de la sede %d - Operación', i % 120), i * 3,
    1160000 + (i % 977) * 1234.5, 1200000.25 + i % 1000, (i % 7) * 1000.0 / 3, i % 240, i % 30,
    4000000000 + i, CASE i % 3 WHEN 0 THEN 'OCUPA' WHEN 1 THEN 'PROVI' ELSE 'VACAN' END, i % 2, 'DEMO',
    datetime('2024-03-14 08:00:00', '+' || (i % 86400) || ' seconds'), 'A',
    printf('Calle %d # %d-%d, barrio La Candelaria', i % 200, i % 90, i % 70), printf('601 %07d', i),
    CASE WHEN i % 5 = 0 THEN printf('Observación del registro %d: pendiente de revisión.', i) END,
    CASE WHEN i % 20 = 0 THEN CAST(printf('%032d', i) AS BLOB) END,
    datetime('2023-01-01', '+' || (i % 400) || ' days')
  FROM n;
)sql";

} // namespace

// Texts repeated row after row, alternating, of more distinct values than either side
// remembers, empty beside NULL: each cell reads back as it was stored, also after another
// cell of the run was changed.
TEST(RowStoreTexts, EveryTextComesBackAsStoredHoweverItRepeats)
{
    // The recursion gives NUM the values 0 to 1999. The integer division by 3 makes runs of three
    // equal texts. As 7 and 600 share no factor, MUCHOS takes all 600 values before it repeats.
    // VACIO goes through empty, NULL and 'ú' in turn.
    database().exec(QStringLiteral(
        "CREATE TABLE PR_TEXTO (NUM INTEGER PRIMARY KEY, EN_RACHA CHAR(10), ALTERNA CHAR(10), MUCHOS CHAR(20), "
        "VACIO CHAR(10));"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999)"
        " INSERT INTO PR_TEXTO SELECT i, printf('racha ñ%d', i / 3), CASE i % 2 WHEN 0 THEN 'Ana' ELSE 'Andrés' END,"
        " printf('valor %d', (i * 7) % 600), CASE i % 3 WHEN 0 THEN '' WHEN 1 THEN NULL ELSE 'ú' END FROM n;"));
    const auto data = servedDataSet(QStringLiteral("QryTextos"), QStringLiteral("DtsPTemporal"),
                                    QStringLiteral("SELECT * FROM PR_TEXTO ORDER BY NUM"));
    data->open();
    ASSERT_EQ(data->recordCount(), 2000);
    // Record 5 has NUM 4, the middle of the run 3, 4, 5 that shares "racha ñ1". Changing it must
    // not reach its neighbours on either side.
    data->setRecNo(5);
    data->edit();
    data->fieldByName(QStringLiteral("EN_RACHA")).setAsString(QStringLiteral("otra"));
    data->post();

    // Repeats the formulas of the SQL for a row's NUM. The column is the position in the names
    // list below, not in the dataset, where NUM comes first. Empty and NULL both give an empty
    // text here, so the loop checks isNull separately.
    const auto expected = [](int row, int column) -> QString {
        switch (column) {
        case 0:
            return row == 4 ? QStringLiteral("otra") : QStringLiteral("racha ñ%1").arg(row / 3);
        case 1:
            return row % 2 == 0 ? QStringLiteral("Ana") : QStringLiteral("Andrés");
        case 2:
            return QStringLiteral("valor %1").arg((row * 7) % 600);
        default:
            return row % 3 == 2 ? QStringLiteral("ú") : QString();
        }
    };
    const char* const names[] = {"EN_RACHA", "ALTERNA", "MUCHOS", "VACIO"};
    int wrong = 0;
    for (data->first(); !data->eof(); data->next()) {
        const int row = data->fieldByName(QStringLiteral("NUM")).asInteger();
        for (int column = 0; column < 4; ++column) {
            const Field& field = data->fieldByName(QString::fromLatin1(names[column]));
            // The counter goes up only on a mismatch, as the right side of && isn't reached
            // otherwise. The first 9 are reported one by one and the rest only counted, so a
            // broken store doesn't print thousands of lines; the check after the loop still fails.
            if (field.asString() != expected(row, column) && ++wrong < 10)
                ADD_FAILURE() << "row " << row << " " << names[column] << ": " << field.asString().toStdString();
        }
        EXPECT_EQ(data->fieldByName(QStringLiteral("VACIO")).isNull(), row % 3 == 1) << "row " << row;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(RowStoreMemory, AHundredThousandRowsOfThirtyColumnsStayWellUnderTwoHundredMegabytes)
{
    // "Well under 200 MB" taken as half of it; these rows need about 40 MB, a variant
    // per cell would need about five times as much.
    constexpr qint64 kBudget = 100LL * 1024 * 1024;
    database().exec(QString::fromUtf8(kManyRows));
    const auto data = servedDataSet(QStringLiteral("QryMasiva"), QStringLiteral("DtsPTemporal"),
                                    QStringLiteral("SELECT * FROM PR_MASIV ORDER BY COD_REGI"));
    // Gives back the heap pages freed earlier, by loading the table for instance. If they were
    // still counted in the starting value, returning them later would hide part of what the rows
    // take.
    malloc_trim(0);
    const qint64 before = residentBytes();
    data->open();
    // Read before the second trim, for the printed report only. No check depends on it.
    const qint64 grown = residentBytes() - before;
    // Part of that growth is the packet that carried the rows, freed but kept by the
    // allocator for reuse, and how much of it stays depends on what ran before; what
    // the process holds once it is given back is the rows' own.
    malloc_trim(0);
    const qint64 kept = residentBytes() - before;
    // The dataset's own count of its row memory. It is checked beside the growth of the process
    // because each can miss something: this one what the dataset doesn't count, the other what was
    // already resident before.
    const auto rows = static_cast<qint64>(data->rowMemoryBytes());
    std::printf("[ memory   ] %d rows x %d columns: rowMemoryBytes %.1f MB; resident growth %.1f MB, "
                "%.1f MB once freed heap pages are returned\n",
                data->recordCount(), data->fieldCount(), megabytes(rows), megabytes(grown), megabytes(kept));

    // The budget says something only for the full amount of data: with fewer rows or columns it
    // would be met without proving anything.
    ASSERT_EQ(data->recordCount(), 100000);
    ASSERT_EQ(data->fieldCount(), 30);
    data->last();
    // Row 100000 is divisible by 5 and by 20, so it has both a memo and a picture, where most rows
    // have NULL. Its account number, 4000000000 + 100000, is beyond 32 bits, and its picture is
    // the number padded with zeros to 32 digits.
    EXPECT_EQ(data->fieldByName(QStringLiteral("APE_EMPL")).asString(), QStringLiteral("Gómez Muñoz 100000"));
    EXPECT_EQ(data->fieldByName(QStringLiteral("NUM_CUEN")).asLargeInt(), 4000100000);
    EXPECT_EQ(data->fieldByName(QStringLiteral("FOT_EMPL")).asBytes(), QByteArray::number(100000).rightJustified(32, '0'));
    EXPECT_TRUE(data->fieldByName(QStringLiteral("OBS_EMPL")).asString().startsWith(QStringLiteral("Observación")));
    EXPECT_LT(rows, kBudget);
    EXPECT_LT(kept, kBudget);
    data->close();
    // Leaves room for up to 1 MB instead of demanding 0, so small structures may outlive the close
    // but the rows may not.
    EXPECT_LT(data->rowMemoryBytes(), 1024U * 1024U) << "closing gives the rows back";
}
