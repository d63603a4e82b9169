#pragma once
// The suite keeps its settings and saved queries in Windows INI files, read and written
// through the system's profile-string functions. This class gives those semantics:
// sections and keys matched without regard to case, blanks around a value not kept,
// a written key replaced where it stands, and every other line of the file (comments,
// blank lines, content it does not understand) kept as it was.
//
// Every write goes to disk at once, as the profile-string functions do. Files are UTF-8.

#include <QString>
#include <QStringList>

#include <vector>

namespace platform {

class IniFile {
public:
    // Reads the file when it exists; a missing file reads as empty.
    explicit IniFile(QString filePath);

    const QString& filePath() const { return filePath_; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    bool valueExists(const QString& section, const QString& key) const;
    bool sectionExists(const QString& section) const;
    // The section names, in the order of the file.
    QStringList sections() const;
    // The keys of a section, in the order of the file.
    QStringList sectionKeys(const QString& section) const;
    // The values of a section, in the order of the file.
    QStringList sectionValues(const QString& section) const;

    // False when the file cannot be written; the change is then not kept in memory either.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool deleteKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section);

private:
    struct Line {
        QString text;
        QString section; // the section the line belongs to
        QString key;     // empty for section headers and lines that are not entries
        QString value;
        bool header = false;
    };

    static std::vector<Line> parse(const QString& content);
    int findEntry(const QString& section, const QString& key) const;
    int findHeader(const QString& section) const;
    bool save(const std::vector<Line>& lines) const;

    QString filePath_;
    std::vector<Line> lines_;
};

} // namespace platform
