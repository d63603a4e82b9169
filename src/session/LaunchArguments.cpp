#include "session/LaunchArguments.h"

#include "session/Session.h"

const char16_t* const kReportServerClassId = u"{6C1E2A4B-8D37-4F0E-9B52-3A7D19E4C6F1}";
const char16_t* const kReportServerClassIdNet = u"{B4F7C0D2-1E6A-4C93-8F25-D07A3E91B5C8}";
const char16_t* const kReportServerName = u"KPsLista.KPsListaDmr";
const char16_t* const kReportServerNameNet = u"KPsListaBD.KPsLista";
const char16_t* const kReportServerPublicToken = u"9e1f3d07b6ac58e2";

namespace {

// The suite's notion of a blank is every character up to the space, control characters
// included; trimming follows the same notion.
bool isBlank(QChar character)
{
    return character.unicode() <= u' ';
}

QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text.at(first)))
        ++first;
    while (last > first && isBlank(text.at(last - 1)))
        --last;
    return text.sliced(first, last - first);
}

} // namespace

CriteriaSplit splitCriteria(const QString& input)
{
    CriteriaSplit result;
    QString criteria = input;

    while (!trimBlanks(criteria).isEmpty()) {
        if (criteria.front() == u'"') {
            criteria.remove(0, 1);
            const qsizetype closing = criteria.indexOf(u'"');
            if (closing < 0) {
                // An unclosed phrase leaves an empty entry; its text is read again as words.
                result.words.append(QString());
            } else {
                result.words.append(trimBlanks(criteria.left(closing)));
                criteria.remove(0, closing + 1);
            }
            criteria = trimBlanks(criteria);
            continue;
        }

        // The word runs up to the first blank, or to a double quote: a quote inside a word
        // ends the word and opens a phrase in the next round (the host never sends that,
        // but it must not swallow the characters around it). The word is always a prefix of
        // the criteria, so removing its first occurrence is removing that prefix.
        const QString trimmedCriteria = trimBlanks(criteria);
        qsizetype end = 0;
        while (end < criteria.size() && !isBlank(criteria.at(end)) && criteria.at(end) != u'"') {
            ++end;
            if (trimBlanks(criteria.left(end)) == trimmedCriteria)
                break;
        }
        result.words.append(trimBlanks(criteria.left(end)));
        criteria = trimBlanks(criteria.mid(end));
    }

    // From the back to the front, so the entry nearest the front is the one that stays.
    for (qsizetype index = result.words.size() - 1; index >= 0; --index) {
        if (result.words.at(index).toUpper().startsWith(QStringLiteral("AND"))) {
            result.criteria = result.words.at(index);
            result.words.removeAt(index);
        }
    }
    return result;
}

void storeLaunchArguments(const LaunchArguments& arguments)
{
    gStServidor = arguments.server;
    gStCodUsua = arguments.userCode;
    gStDatoLogin2 = arguments.loginData2;
    gStPermisos = arguments.permissions;
    gStCriterio = arguments.criteria;
    gStDatoLogin0 = arguments.loginData0;

    // Blank criteria stay as sent; start-up treats them as empty.
    if (!trimBlanks(gStCriterio).isEmpty()) {
        CriteriaSplit split = splitCriteria(gStCriterio);
        gStCriterio = split.criteria;
        gLstCriterios = split.words;
    }

    gStProtocolo = arguments.protocol;

    gStServerGuid = QString::fromUtf16(kReportServerClassId);
    gStServerName = QString::fromUtf16(kReportServerName);
    gStServerGuidNet = QString::fromUtf16(kReportServerClassIdNet);
    gStServerNameNet = QString::fromUtf16(kReportServerNameNet);
    gStPublicToken = QString::fromUtf16(kReportServerPublicToken);

    // The host always joins version and date with a semicolon; without one, the whole
    // text is the version and the date is empty.
    const qsizetype semicolon = arguments.clientVersionAndDate.indexOf(u';');
    if (semicolon < 0) {
        gStVersionCliente = arguments.clientVersionAndDate;
        gStFechaCliente.clear();
    } else {
        gStVersionCliente = arguments.clientVersionAndDate.left(semicolon);
        gStFechaCliente = arguments.clientVersionAndDate.mid(semicolon + 1);
    }
}
