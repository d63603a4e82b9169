#pragma once
// A small staff directory printed with the sample template (sample.json, A5 portrait):
// a company with its logo and a list of people in client datasets made on the spot, and
// helpers that look into prepared pages and into the files the outputs write.

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/PageContent.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportEngine.h"

#include "support/QtPrinters.h"

#include <QByteArray>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace report_tests {

using namespace platform::report;

// The sample template's geometry, in report units.
namespace sample {
constexpr int pageWidth = 14800;
constexpr int pageHeight = 21000;
constexpr int margin = 1000;
constexpr int headerHeight = 2000;
constexpr int columnHeaderHeight = 800;
constexpr int footerHeight = 600;
constexpr int bodyTop = margin + headerHeight + columnHeaderHeight;
constexpr int footerTop = pageHeight - margin - footerHeight;
} // namespace sample

struct Person {
    QString name;
    QString position = QStringLiteral("Auxiliar administrativo");
    double salary = 1500000;
    double hours = 160;
    QString notes = QStringLiteral("Sin novedad");
};

class DirectoryReportTest : public ::testing::Test {
protected:
    DirectoryReportTest();

    // Next code, name "Persona <code>" unless given.
    void addPerson(Person person = {});
    void addPeople(int count);
    void setLogo(const QByteArray& picture);
    const PreparedReport& prepare();

    QString filePath(const QString& name) const { return folder_.filePath(name); }

    platform::ClientDataSet company;
    platform::ClientDataSet people;
    ReportEngine engine;
    // What the program answers; a name missing here is not answered.
    QMap<QString, QString> answers;
    QStringList asked;

private:
    int nextCode_ = 1;
    QTemporaryDir folder_;
};

QByteArray logoPicture();
// Text long enough to fill `lines` lines of the observation column or more.
QString longText(int words);

std::vector<TextBox> textBoxes(const PageContent& page);
// The box whose whole text is `text`.
std::optional<TextBox> findText(const PageContent& page, const QString& text);
// Boxes whose text starts with `prefix`, top to bottom.
std::vector<TextBox> textsStartingWith(const PageContent& page, const QString& prefix);
int lineHeightOf(const PreparedReport& report, const TextBox& box);

// pdftotext's output for the file (with the options given).
QString pdfToText(const QString& fileName, const QStringList& options);

struct PdfWord {
    int page = 0; // 0-based
    QString text;
    QRectF box;   // report units
};
std::vector<PdfWord> pdfWords(const QString& fileName);

} // namespace report_tests
