#pragma once
// Whose notes a change log may touch. A note of type "U" is its author's alone, a note of
// type "G" every user's; attachments (GN_NFILE) and employee links (GN_CONOT) are their
// note's. A user changes or deletes only the notes he may see, and a change may not hide
// a note from him (another user's generic note made private, its author replaced). Author and edit marks come from the session, whatever the client sent.
//
// The rules are read inside the transaction that applies the rows. Where the engine keeps
// rows to their user (PostgreSQL's policies) a note the user may not see is simply not
// found there; the embedded file shows every note to the server, and the same rules
// decide here.

#include "session/Backend.h"

#include "platform/com/DataPacket.h"

#include <QString>

#include <optional>

namespace server {

class NoteRules {
public:
    // None for a table that is no notes table.
    static std::optional<NoteRules> of(const QString& table, const platform::Delta& sent, const QString& user,
                                       double now);

    // The change log as it is applied: the marks of the session stamped on every row that
    // is written, in columns added where the client sent none.
    const platform::Delta& delta() const { return delta_; }

    // Why the user may not apply this row; empty when he may.
    QString refusal(ServerTransaction& transaction, std::size_t row) const;

    // The stamped values of a stored row, in the columns the client sent (Empty elsewhere),
    // so that the client shows what the server stored.
    std::vector<platform::Variant> stampedValues(std::size_t row, std::size_t sentColumns) const;

private:
    enum class Kind { Note, OfNote };
    struct Stored {
        QString type;
        QString author;
    };

    NoteRules(Kind kind, const platform::Delta& sent, QString user);
    std::optional<std::size_t> column(const QString& name) const;
    void stamp(std::size_t row, const QString& name, const platform::Variant& value);
    std::optional<Stored> note(ServerTransaction& transaction, const platform::Variant& form,
                               const platform::Variant& number) const;
    bool mayChange(const std::optional<Stored>& note) const;
    bool keyMoves(const platform::DeltaRow& row) const;
    // The note's key a row names: the new values of an insert, else the old ones.
    platform::Variant keyValue(const platform::DeltaRow& row, const QString& name, bool newKey) const;

    Kind kind_;
    platform::Delta delta_;
    QString user_;
};

} // namespace server
