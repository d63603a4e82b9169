// The INI reader on any file. Invariants: every key a section lists reads back with the
// value it lists; writing a key's own value again and reading the file anew changes
// nothing that can be read; a new key written to a section reads back from the file.

#include "FuzzSupport.h"

#include "platform/ini/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

struct Contents {
    QStringList sections;
    std::vector<QStringList> keys;
    std::vector<QStringList> values;
    friend bool operator==(const Contents&, const Contents&) = default;
};

Contents contentsOf(const platform::IniFile& ini)
{
    Contents contents;
    contents.sections = ini.sections();
    for (const QString& section : std::as_const(contents.sections)) {
        contents.keys.push_back(ini.sectionKeys(section));
        contents.values.push_back(ini.sectionValues(section));
    }
    return contents;
}

QString describe(const Contents& contents)
{
    QString text;
    for (qsizetype index = 0; index < contents.sections.size(); ++index) {
        const auto at = static_cast<std::size_t>(index);
        text += u'[' + contents.sections.at(index) + QStringLiteral("] ") + contents.keys[at].join(u',')
            + QStringLiteral(" = ") + contents.values[at].join(u',') + u'\n';
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile file(path);
        fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the input file cannot be written", path);
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }

    platform::IniFile ini(path);
    const Contents read = contentsOf(ini);
    for (std::size_t index = 0; index < read.keys.size(); ++index) {
        const QString& section = read.sections.at(static_cast<qsizetype>(index));
        fuzz::check(ini.sectionExists(section), "a listed section does not exist", section);
        for (const QString& key : read.keys[index])
            fuzz::check(ini.valueExists(section, key), "a listed key does not exist", section + u'/' + key);
    }
    if (read.sections.isEmpty())
        return 0;

    // The first key of a section is the one readString finds; writing its value again is
    // no change at all.
    const QString section = read.sections.front();
    const QStringList& keys = read.keys.front();
    if (!keys.isEmpty()) {
        const QString value = ini.readString(section, keys.front(), QStringLiteral("\x01"));
        fuzz::check(value == read.values.front().front(), "the first key reads another value than listed",
                    section + u'/' + keys.front() + u'=' + value);
        fuzz::check(ini.writeString(section, keys.front(), value), "the file cannot be written", path);
        fuzz::check(contentsOf(platform::IniFile(path)) == read, "rewriting a value changed the file's contents",
                    describe(read) + QStringLiteral("--\n") + describe(contentsOf(platform::IniFile(path))));
    }

    const QString key = QStringLiteral("FuzzClave");
    const QString value = QStringLiteral("valor añadido");
    if (!ini.valueExists(section, key)) {
        fuzz::check(ini.writeString(section, key, value), "the file cannot be written", path);
        const platform::IniFile reread(path);
        fuzz::check(reread.readString(section, key, {}) == value, "a written key does not read back from the file",
                    section);
        fuzz::check(reread.sections() == read.sections, "writing a key changed the sections", section);
    }
    return 0;
}
