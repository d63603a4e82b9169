// The split of the host's free-text launch criteria. Invariants: at most the one kept
// condition begins with AND; no entry holds a double quote or starts or ends with a
// blank; no character is made up; and, but for blanks, double quotes and the conditions
// after the first (which the split drops), none is lost.

#include "FuzzSupport.h"

#include "session/LaunchArguments.h"

#include <algorithm>

namespace {

bool isBlank(QChar character)
{
    return character.unicode() <= u' ';
}

// The characters that every entry keeps, in a fixed order, to compare them as a whole.
QString keptCharacters(const QStringList& texts)
{
    QString characters;
    for (const QString& text : texts) {
        for (const QChar character : text) {
            if (!isBlank(character) && character != u'"')
                characters += character;
        }
    }
    std::sort(characters.begin(), characters.end());
    return characters;
}

bool startsWithAnd(const QString& text)
{
    return text.toUpper().startsWith(QStringLiteral("AND"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    const CriteriaSplit split = splitCriteria(input);

    fuzz::check(split.criteria.isEmpty() || startsWithAnd(split.criteria), "the kept condition does not begin with AND",
                split.criteria);
    QStringList entries = split.words;
    if (!split.criteria.isEmpty())
        entries << split.criteria;
    for (const QString& word : split.words)
        fuzz::check(!startsWithAnd(word), "a second condition beginning with AND was kept among the words", word);
    for (const QString& entry : std::as_const(entries)) {
        fuzz::check(!entry.contains(u'"'), "an entry holds a double quote", entry);
        fuzz::check(entry.isEmpty() || (!isBlank(entry.front()) && !isBlank(entry.back())),
                    "an entry keeps a blank at an end", entry);
    }
    const QString kept = keptCharacters(entries);
    const QString given = keptCharacters({input});
    fuzz::check(std::includes(given.begin(), given.end(), kept.begin(), kept.end()), "the split made up characters",
                input + u'\n' + entries.join(u'|'));
    if (input.toUpper().count(QStringLiteral("AND")) <= 1)
        fuzz::check(kept == given, "the split lost characters", input + u'\n' + entries.join(u'|'));
    return 0;
}
