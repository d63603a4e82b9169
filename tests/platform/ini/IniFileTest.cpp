/*
 * Checks how platform::IniFile reads and rewrites ini files, comparing lookups with known input
 * and the bytes left on disk with an exact expected text. The fixture's write() puts raw content
 * in a temporary folder, a test opens an IniFile on that path, and read() fetches what the writes
 * and deletes left there. Raw bytes matter because line endings and spacing are part of what is
 * checked. gtest builds a new fixture for each test, so files don't carry over.
 */
#include "platform/ini/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Opened without the Text flag, so the line endings a test spells out reach the disk
    // unchanged. The QFile destructor flushes and closes before the caller can use the returned
    // path.
    QString write(const QByteArray& content)
    {
        const QString path = folder_.filePath(QStringLiteral("prueba.ini"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    QTemporaryDir folder_;
};

TEST_F(IniFileTest, SectionsAndKeysMatchWithoutRegardToCaseAndValuesAreTrimmed)
{
    // The padding around key and value must go, and neither the comment nor the line without an
    // equals sign may count as a key.
    const platform::IniFile file(write("[Ayudas]\r\n  PS =  c:\\Varsel\\Ayuda\\ps.chm  \r\n; nota\r\nNO LINE\r\n"));
    EXPECT_EQ(file.readString(QStringLiteral("AYUDAS"), QStringLiteral("ps"), QString()),
              QStringLiteral("c:\\Varsel\\Ayuda\\ps.chm"));
    EXPECT_TRUE(file.valueExists(QStringLiteral("ayudas"), QStringLiteral("Ps")));
    EXPECT_FALSE(file.valueExists(QStringLiteral("ayudas"), QStringLiteral("NO LINE")));
    EXPECT_EQ(file.readString(QStringLiteral("AYUDAS"), QStringLiteral("XX"), QStringLiteral("defecto")),
              QStringLiteral("defecto"));
    // Lookups ignore case, but the listed key keeps the file's own spelling, PS.
    EXPECT_EQ(file.sectionKeys(QStringLiteral("ayudas")), QStringList{QStringLiteral("PS")});
}

TEST_F(IniFileTest, AMissingFileReadsEmptyAndIsCreatedByTheFirstWrite)
{
    // Neither parent folder exists yet, so the first write has to create both as well as the file.
    const QString path = folder_.filePath(QStringLiteral("Consultas/TFrmPsLista/SQL001.kqb"));
    platform::IniFile file(path);
    EXPECT_FALSE(file.sectionExists(QStringLiteral("SQL")));
    ASSERT_TRUE(file.writeString(QStringLiteral("SQL"), QStringLiteral("NOM_EMPL"), QStringLiteral(" ana% ")));
    ASSERT_TRUE(file.writeString(QStringLiteral("ORDER"), QStringLiteral("0"), QStringLiteral("NOM_EMPL - ASC")));
    EXPECT_EQ(read(path), QByteArray("[SQL]\r\nNOM_EMPL=ana%\r\n[ORDER]\r\n0=NOM_EMPL - ASC\r\n"));
    // A second reader sees what the first one wrote.
    EXPECT_EQ(platform::IniFile(path).readString(QStringLiteral("sql"), QStringLiteral("nom_empl"), QString()),
              QStringLiteral("ana%"));
}

TEST_F(IniFileTest, AWrittenKeyIsReplacedInPlaceAndEverythingElseIsKept)
{
    const QString path = write("; cabecera\r\n[SQL]\r\nnom_empl=ana%\r\nFEC_INGR=01/02/2019\r\n\r\n"
                               "[ORDER]\r\n0=NOM_EMPL - ASC\r\nbasura sin igual\r\n");
    platform::IniFile file(path);
    ASSERT_TRUE(file.writeString(QStringLiteral("sql"), QStringLiteral("NOM_EMPL"), QStringLiteral("luis%")));
    // A key new to the section goes after its last entry, ahead of the blank line that separates
    // it from [ORDER].
    ASSERT_TRUE(file.writeString(QStringLiteral("SQL"), QStringLiteral("COD_EMPL"), QStringLiteral("12")));
    EXPECT_EQ(read(path), QByteArray("; cabecera\r\n[SQL]\r\nnom_empl=luis%\r\nFEC_INGR=01/02/2019\r\n"
                                     "COD_EMPL=12\r\n\r\n[ORDER]\r\n0=NOM_EMPL - ASC\r\nbasura sin igual\r\n"));
}

TEST_F(IniFileTest, SectionValuesComeInFileOrderAndDeletesTouchOnlyTheirTarget)
{
    // The input has bare line feeds and the keys run 2, 0, 1. Values must come back in that order
    // rather than sorted, and the rewritten file ends its lines with CR LF.
    const QString path = write("[ORDER]\n2=C - DESC\n0=A - ASC\n1=B - ASC\n[Otra]\nx=1\n");
    platform::IniFile file(path);
    EXPECT_EQ(file.sectionValues(QStringLiteral("order")),
              (QStringList{QStringLiteral("C - DESC"), QStringLiteral("A - ASC"), QStringLiteral("B - ASC")}));
    ASSERT_TRUE(file.deleteKey(QStringLiteral("ORDER"), QStringLiteral("0")));
    ASSERT_TRUE(file.eraseSection(QStringLiteral("otra")));
    EXPECT_EQ(read(path), QByteArray("[ORDER]\r\n2=C - DESC\r\n1=B - ASC\r\n"));
}

TEST_F(IniFileTest, TextBeyondAsciiSurvivesTheRoundTrip)
{
    const QString path = folder_.filePath(QStringLiteral("textos.ini"));
    platform::IniFile(path).writeString(QStringLiteral("CORREO"), QStringLiteral("Asunto"),
                                        QStringLiteral("Año de gestión — Ñandú"));
    EXPECT_EQ(platform::IniFile(path).readString(QStringLiteral("correo"), QStringLiteral("asunto"), QString()),
              QStringLiteral("Año de gestión — Ñandú"));
}

TEST_F(IniFileTest, AFailedWriteReportsFalseAndChangesNothing)
{
    // A regular file stands where the path needs a folder, so the target can't be created.
    const QString blocker = write("no soy una carpeta");
    platform::IniFile file(blocker + QStringLiteral("/dentro.ini"));
    EXPECT_FALSE(file.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    // The refused value must not linger in memory either.
    EXPECT_FALSE(file.valueExists(QStringLiteral("S"), QStringLiteral("k")));
}

} // namespace
