/*
 * Keeps an INI file in memory as a row of lines, each with its raw text and the section, key and
 * value read from it: lookups use the parsed fields, saving writes the raw text back. The
 * constructor reads the file once, and the queries scan that copy from the top, so the first match
 * wins. A change is made on a copy of the row, saved, and moved into memory only after the save
 * succeeded. Edits made to the file by others in the meantime are not seen, and the next write
 * replaces them.
 */
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString entryText(const QString& key, const QString& value)
{
    return key + u'=' + value;
}

} // namespace

IniFile::IniFile(QString filePath)
    : filePath_(std::move(filePath))
{
    QFile file(filePath_);
    if (file.open(QIODevice::ReadOnly))
        lines_ = parse(QString::fromUtf8(file.readAll()));
}

std::vector<IniFile::Line> IniFile::parse(const QString& content)
{
    std::vector<Line> lines;
    QString section;
    // Empty content splits into one empty text, which the next step drops: an empty file gives no
    // lines.
    QStringList texts = content.split(u'\n');
    // A final line break does not start another line.
    if (!texts.isEmpty() && texts.last().isEmpty())
        texts.removeLast();
    for (QString text : std::as_const(texts)) {
        // save() ends each line with its own CR LF, so a CR kept here would be doubled on every
        // write.
        if (text.endsWith(u'\r'))
            text.chop(1);
        Line line;
        line.text = text;
        const QString trimmed = text.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.contains(u']')) {
            // In "[CORREO]" the bracket closes at 7, so 6 characters are taken from 1. Text after
            // the bracket is left out of the name.
            section = trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
            line.header = true;
        } else if (!trimmed.startsWith(u';') && trimmed.contains(u'=')) {
            // Only the first "=" divides: "a = b=c" gives key "a" and value "b=c".
            const qsizetype equals = trimmed.indexOf(u'=');
            line.key = trimmed.left(equals).trimmed();
            line.value = trimmed.mid(equals + 1).trimmed();
        }
        // A header belongs to the section it opens; lines above the first header have an empty
        // section name.
        line.section = section;
        lines.push_back(std::move(line));
    }
    return lines;
}

int IniFile::findEntry(const QString& section, const QString& key) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        // Headers and comments have an empty key, and the first test keeps them from matching.
        // Sections go by name, not by position, so one that stands twice in the file is searched
        // as a whole.
        if (!line.key.isEmpty() && sameName(line.section, section) && sameName(line.key, key))
            return static_cast<int>(i);
    }
    return -1;
}

int IniFile::findHeader(const QString& section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].header && sameName(lines_[i].section, section))
            return static_cast<int>(i);
    }
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const int index = findEntry(section, key);
    // A key with nothing after its "=" gives an empty text, not the default.
    return index < 0 ? defaultValue : lines_[static_cast<std::size_t>(index)].value;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return findEntry(section, key) >= 0;
}

bool IniFile::sectionExists(const QString& section) const
{
    return findHeader(section) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Line& line : lines_) {
        if (line.header)
            names.append(line.section);
    }
    return names;
}

QStringList IniFile::sectionKeys(const QString& section) const
{
    QStringList keys;
    for (const Line& line : lines_) {
        if (!line.key.isEmpty() && sameName(line.section, section))
            keys.append(line.key);
    }
    return keys;
}

QStringList IniFile::sectionValues(const QString& section) const
{
    QStringList values;
    for (const Line& line : lines_) {
        if (!line.key.isEmpty() && sameName(line.section, section))
            values.append(line.value);
    }
    return values;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    std::vector<Line> lines = lines_;
    const QString trimmedKey = key.trimmed();
    const QString trimmedValue = value.trimmed();
    const int entry = findEntry(section, trimmedKey);
    if (entry >= 0) {
        Line& line = lines[static_cast<std::size_t>(entry)];
        line.value = trimmedValue;
        // The key keeps the file's spelling, but blanks around "=" go: writing 2 to "COLOR" turns
        // "Color = 1" into "Color=2".
        line.text = entryText(line.key, trimmedValue);
    } else {
        Line line;
        line.section = section;
        line.key = trimmedKey;
        line.value = trimmedValue;
        line.text = entryText(trimmedKey, trimmedValue);
        const int header = findHeader(section);
        if (header < 0) {
            Line headerLine;
            headerLine.text = u'[' + section + u']';
            headerLine.section = section;
            headerLine.header = true;
            lines.push_back(headerLine);
            lines.push_back(line);
        } else {
            // After the section's last entry, so that blank lines and comments that
            // separate it from the next section stay where they are.
            std::size_t at = static_cast<std::size_t>(header) + 1;
            for (std::size_t i = at; i < lines.size() && !lines[i].header; ++i) {
                // With the header at 3, entries at 4 and 5 and a blank line at 6, the new line
                // goes in at 6. A section without entries takes it right under its header.
                if (!lines[i].key.isEmpty())
                    at = i + 1;
            }
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        }
    }
    if (!save(lines))
        return false;
    lines_ = std::move(lines);
    return true;
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    const int entry = findEntry(section, key);
    // Nothing to delete counts as done, and the file is not written.
    if (entry < 0)
        return true;
    std::vector<Line> lines = lines_;
    lines.erase(lines.begin() + entry);
    if (!save(lines))
        return false;
    lines_ = std::move(lines);
    return true;
}

bool IniFile::eraseSection(const QString& section)
{
    std::vector<Line> lines;
    for (const Line& line : lines_) {
        // Comments and blank lines down to the next header go with the section. Lines above the
        // first header stay, even when the name asked for is empty.
        if (!sameName(line.section, section) || line.section.isEmpty())
            lines.push_back(line);
    }
    // Lines are only ever left out, so an equal count means that nothing matched.
    if (lines.size() == lines_.size())
        return true;
    if (!save(lines))
        return false;
    lines_ = std::move(lines);
    return true;
}

bool IniFile::save(const std::vector<Line>& lines) const
{
    // QSaveFile does not create folders, so the first write to a new place needs this.
    if (!QDir().mkpath(QFileInfo(filePath_).absolutePath()))
        return false;
    QString content;
    for (const Line& line : lines)
        content += line.text + QStringLiteral("\r\n");
    // Written beside and renamed over, so that a crash never leaves half a file.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write needs no check here: QSaveFile remembers it, and commit() then returns false
    // and leaves the old file alone.
    file.write(content.toUtf8());
    return file.commit();
}

} // namespace platform
