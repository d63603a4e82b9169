/*
 * Loads the error library at run time, calls its exported function and checks the caption and text
 * of the message box that results. Suite set-up points the environment at the library folder and
 * at a temporary log; each test then loads the library, clears the log, calls through show_ and
 * gets the box back with takeShownBox. Reading a box also deletes the log, so the calls in a loop
 * do not see each other's boxes.
 */
#include "VLuError/VLuError.h"
#include "platform/library/SuiteLibrary.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Turns the escapes of a log column back into characters in one pass from left to right. Two
// backslashes followed by n become a backslash and an n; replacing one kind of escape after
// another could misread them as a line feed.
QString unescaped(const QString& column)
{
    QString text;
    for (qsizetype i = 0; i < column.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept; reading on would go
        // past the text.
        if (column[i] != u'\\' || i + 1 == column.size()) {
            text += column[i];
            continue;
        }
        const QChar next = column[++i];
        text += next == u'r' ? QChar(u'\r') : next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
    }
    return text;
}

struct ShownBox {
    QString caption;
    QString text;
};

// The library keeps its own copy of the dialog service, out of reach of a script set in
// this program. It runs unattended into a log instead, as it does inside the module in
// a batch run, and each box it shows is read back from there.
class VLuErrorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Before any test's library is named: the name is resolved when it is given.
        qputenv("VARSEL_LIB_PATH", QByteArray(TEST_LIBRARY_FOLDER));
        logFolder_ = std::make_unique<QTemporaryDir>();
        // Read by the library at its first box.
        qputenv("VARSEL_DIALOG_LOG", logFolder_->filePath(QStringLiteral("dialogos.log")).toLocal8Bit());
    }
    // Later suites in the same program must not inherit these variables, and resetting the pointer
    // deletes the folder with its log.
    static void TearDownTestSuite()
    {
        qunsetenv("VARSEL_LIB_PATH");
        qunsetenv("VARSEL_DIALOG_LOG");
        logFolder_.reset();
    }

    void SetUp() override
    {
        // A fatal failure in set-up keeps the test body from running, so no test calls through a
        // null show_.
        ASSERT_TRUE(library_.load()) << library_.errorString().toStdString();
        show_ = reinterpret_cast<decltype(show_)>(library_.symbol("PGnMostrarError"));
        ASSERT_NE(show_, nullptr);
        QFile::remove(logPath());
    }

    static QString logPath() { return logFolder_->filePath(QStringLiteral("dialogos.log")); }

    // The one message box the last call showed.
    static std::optional<ShownBox> takeShownBox()
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Each box is one line, and skipping empty parts drops the piece after the last line feed.
        const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        log.close();
        QFile::remove(logPath());
        // Two boxes count as a failure just like none, so a call that shows its error twice is
        // noticed. The log is already gone by now, so a rejected one cannot disturb the next read.
        if (lines.size() != 1)
            return std::nullopt;
        const QStringList columns = lines[0].split(u'\t');
        if (columns.size() != 3 || columns[0] != QStringLiteral("MessageBox"))
            return std::nullopt;
        // Unescaping comes after the split, since a tab restored earlier would be taken for a
        // column separator.
        return ShownBox{unescaped(columns[1]), unescaped(columns[2])};
    }

    platform::SuiteLibrary library_{QStringLiteral("VLuError.dll")};
    // Only the type is taken from the header's declaration; the address comes from the loaded
    // library.
    decltype(&PGnMostrarError) show_ = nullptr;

private:
    static std::unique_ptr<QTemporaryDir> logFolder_;
};

std::unique_ptr<QTemporaryDir> VLuErrorTest::logFolder_;

TEST_F(VLuErrorTest, ShowsTheErrorUnderAHeadingOfItsKind)
{
    // The expected text is a heading chosen by the letter, the message and the class name, parted
    // by two carriage returns. A null message drops out together with its separator, and the
    // unknown letter Q gets the same heading as X.
    const struct {
        const char* name;
        char16_t kind;
        const char16_t* className;
        const char16_t* message;
        QString expected;
        const char16_t* detail = nullptr;
    } cases[] = {
        {"resources", u'R', u"EOutOfResources", u"No hay memoria de pantalla",
         QStringLiteral("Los recursos del sistema se han agotado.\r\rNo hay memoria de pantalla\r\r"
                        "Clase de error: EOutOfResources")},
        {"database", u'D', u"EDatabaseError", u"Campo 'COD_EMPL' no encontrado",
         QStringLiteral("Error en la base de datos.\r\rCampo 'COD_EMPL' no encontrado\r\r"
                        "Clase de error: EDatabaseError")},
        {"conversion", u'C', u"EConvertError", u"'12X' no es un valor entero válido",
         QStringLiteral("Error de conversión de datos.\r\r'12X' no es un valor entero válido\r\r"
                        "Clase de error: EConvertError")},
        {"other", u'X', u"Exception", u"Error al iniciar sesión: usuario bloqueado",
         QStringLiteral("Error en la aplicación.\r\rError al iniciar sesión: usuario bloqueado\r\r"
                        "Clase de error: Exception")},
        {"unknown letter", u'Q', u"EListError", u"Índice fuera de rango (3)",
         QStringLiteral("Error en la aplicación.\r\rÍndice fuera de rango (3)\r\rClase de error: EListError")},
        {"no message", u'D', u"EDatabaseError", nullptr,
         QStringLiteral("Error en la base de datos.\r\rClase de error: EDatabaseError")},
        // The unattended log writes the detail that a box has to open below its text.
        {"with a detail", u'X', u"Exception", u"La base de datos no aceptó la consulta.",
         QStringLiteral("Error en la aplicación.\r\rLa base de datos no aceptó la consulta.\r\rClase de error: "
                        "Exception\r\rDetalle:\rno such column: abc\rCriterio de Busqueda :\rSELECT 1"),
         u"no such column: abc\rCriterio de Busqueda :\rSELECT 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VLuErrorInfo error{c.className, c.message, c.detail};
        // The title ends in a blank that the expected caption lacks, so this also covers trimming.
        show_(0, u"Reportes de Planta de Personal, Contratos y Encargos ", c.kind, &error, 0);
        const std::optional<ShownBox> box = takeShownBox();
        // Stops the whole test, because reading an empty optional below would be undefined.
        ASSERT_TRUE(box.has_value()) << c.name;
        EXPECT_EQ(box->caption, QStringLiteral("Reportes de Planta de Personal, Contratos y Encargos")) << c.name;
        EXPECT_EQ(box->text, c.expected) << c.name;
    }
}

// The handler of the module passes no error object when it was handed none.
TEST_F(VLuErrorTest, WithoutAnErrorObjectSaysThatNoDescriptionCame)
{
    show_(0, u"Reportes", u'G', nullptr, 0);
    const std::optional<ShownBox> box = takeShownBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->caption, QStringLiteral("Reportes"));
    EXPECT_EQ(box->text, QStringLiteral("Se produjo un error del que no se recibió descripción."));
}

TEST_F(VLuErrorTest, AnUntitledProgramsBoxIsCaptionedVarseL)
{
    const VLuErrorInfo error{u"Exception", u"Falla", nullptr};
    // The cast gives the null the type of the literals; with a bare nullptr the list's element
    // type could not be deduced.
    for (const char16_t* title : {u"", u"   ", static_cast<const char16_t*>(nullptr)}) {
        SCOPED_TRACE(title ? "\"" + QString::fromUtf16(title).toStdString() + "\"" : std::string("null"));
        show_(0, title, u'X', &error, 0);
        const std::optional<ShownBox> box = takeShownBox();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->caption, QStringLiteral("VarseL"));
    }
}

} // namespace
