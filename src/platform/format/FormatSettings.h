#pragma once
// The process-wide regional settings every date and number conversion reads. Plain
// data, read and written on the UI thread only; the defaults are the suite's Spanish
// ones, whatever the machine's locale, so that reports print the same everywhere.

#include <QChar>
#include <QString>

#include <array>

namespace platform {

struct FormatSettings {
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString longDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
    QChar dateSeparator = u'/';
    QString shortTimeFormat = QStringLiteral("hh:nn");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QChar timeSeparator = u':';
    QString timeAmString = QStringLiteral("a.m.");
    QString timePmString = QStringLiteral("p.m.");
    QChar decimalSeparator = u',';
    QChar thousandSeparator = u'.';
    QString currencyString = QStringLiteral("$");
    int currencyDecimals = 2;
    // Two-digit years fall in the hundred years starting this many years ago; 0 (or
    // less) puts them in the current century.
    int twoDigitYearCenturyWindow = 50;
    std::array<QString, 12> shortMonthNames = {
        QStringLiteral("ene"), QStringLiteral("feb"), QStringLiteral("mar"),
        QStringLiteral("abr"), QStringLiteral("may"), QStringLiteral("jun"),
        QStringLiteral("jul"), QStringLiteral("ago"), QStringLiteral("sep"),
        QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dic")};
    std::array<QString, 12> longMonthNames = {
        QStringLiteral("enero"), QStringLiteral("febrero"), QStringLiteral("marzo"),
        QStringLiteral("abril"), QStringLiteral("mayo"), QStringLiteral("junio"),
        QStringLiteral("julio"), QStringLiteral("agosto"), QStringLiteral("septiembre"),
        QStringLiteral("octubre"), QStringLiteral("noviembre"), QStringLiteral("diciembre")};
    // Sunday first, as dayOfWeek() counts.
    std::array<QString, 7> shortDayNames = {
        QStringLiteral("dom"), QStringLiteral("lun"), QStringLiteral("mar"),
        QStringLiteral("mié"), QStringLiteral("jue"), QStringLiteral("vie"),
        QStringLiteral("sáb")};
    std::array<QString, 7> longDayNames = {
        QStringLiteral("domingo"), QStringLiteral("lunes"), QStringLiteral("martes"),
        QStringLiteral("miércoles"), QStringLiteral("jueves"), QStringLiteral("viernes"),
        QStringLiteral("sábado")};
    // Whether the settings would follow the system's regional settings when these
    // change. Nothing refreshes them on Linux; the flag is only kept and reported.
    bool followSystemChanges = true;
};

FormatSettings& formatSettings();
void resetFormatSettings();

} // namespace platform
