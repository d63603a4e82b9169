#pragma once
// What goes into a header or an SMTP command of a message. Texts the user typed (the
// subject, the names) become RFC 2047 encoded words whenever they hold anything but
// printable ASCII, so that no line break of theirs ever reaches the message as one;
// addresses, which also go into the MAIL and RCPT commands as they are, must be plain
// bare addresses (local part @ domain, nothing around them) or the message is refused.

#include <QString>

namespace platform::mail {

// Control characters as blanks; then printable ASCII as it is, anything else as UTF-8
// "B" encoded words of at most 75 characters each, separated by blanks.
QByteArray encodeHeaderText(const QString& text);
// The display name as a quoted string, or as encoded words.
QByteArray encodeDisplayName(const QString& name);
// The header line folded before blanks so that each line keeps within 78 characters
// where a blank allows it; the continuation lines begin with the blank.
QByteArray foldHeader(const QByteArray& line);
// The Content-Disposition header of an attached file. A name of plain printable ASCII is
// a quoted string; any other is written as RFC 2231 parameter continuations in UTF-8, which
// strict readers decode, followed by the encoded-word form that older readers show.
QByteArray attachmentDisposition(const QString& fileName);
// True for a single address of printable ASCII with one "@" and no blank, angle bracket,
// comma, quote or other character that could end or split a header or a command.
bool isPlainAddress(const QString& address);

} // namespace platform::mail
