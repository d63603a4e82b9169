// Saving a note marked "Correo" mails it through a real SMTP server: what the alternate
// user receives for each kind of note, when nothing is sent, and what the sender is told
// when the mail does not go out. The note itself is saved either way.

#include "notes/NoteMail.h"
#include "notes/NotesForm.h"

#include "controls/Navigator.h"
#include "data/SDCOMConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/errors/errors.h"
#include "platform/mail/MailSettings.h"
#include "support/ScriptedDialogs.h"
#include "support/SmtpPeer.h"
#include "support/server/DemoDatabase.h"
#include "support/server/DemoServerSuite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using platform::ModalResult;
using test_support::DatabaseFile;
using test_support::ScriptedDialogs;
using test_support::SmtpPeer;

// The SQL texts below spell this key out again, so a change here has to be made there too.
const QString kForm = QStringLiteral("FrmCorreo");
// Must match the mailbox that reset() builds for DEMO: the lower-cased user code followed by
// @demo.example.
const QString kSender = QStringLiteral("demo@demo.example");

// Fixture that drives a save from the notes window to a local SMTP peer. A test prepares rows
// straight in the database, saveFirstNote() opens the window and posts, and the outcome is read
// from the peer's messages, the message boxes and the database. The server and the peer serve the
// whole suite, so reset() brings both to a known state before a test and again before each row of
// a table.
class NoteMail : public test_support::DemoServerSuite {
protected:
    static void SetUpTestSuite()
    {
        DemoServerSuite::SetUpTestSuite();
        // Made after the server and deleted before it.
        peer_ = new SmtpPeer(kSender);
    }
    static void TearDownTestSuite()
    {
        delete peer_;
        DemoServerSuite::TearDownTestSuite();
    }

    void SetUp() override { reset(); }

    // No mail received, the settings of the STARTTLS server, no note, and of the users only
    // DEMO with a mailbox password.
    void reset()
    {
        // The dialog history keeps growing through a test, so its present length marks where
        // messageBoxes() starts to look.
        firstRequest_ = dialogs_.requests().size();
        peer_->forget();
        writeSettings(QStringLiteral("starttls"), "S");
        // All users get a mailbox, but the password is cleared for all and then set for DEMO, so
        // DEMO alone can log in to send.
        run(QStringLiteral("DELETE FROM GN_NOTAS WHERE FOR_NOTA = 'FrmCorreo'; DELETE FROM GN_NFILE WHERE FOR_NOTA = 'FrmCorreo';"
                           "UPDATE GN_USUAR SET USU_MBOX = lower(COD_USUA) || '@demo.example', PAS_MBOX = NULL;"
                           "UPDATE GN_USUAR SET PAS_MBOX = '%1' WHERE COD_USUA = 'DEMO'")
                .arg(peer_->password()));
        // Opened after the rows are in place. The assignment closes the connection of the previous
        // table row once the new one is open.
        connection_ = server_->connect(QStringLiteral("DEMO"));
    }

    // Rewrites the settings file the mail code reads. The server name picks one of the peer's
    // ports, unless a port other than 0 is given; useTls is the file's S or N, and connectTimeout
    // is in the file's own unit.
    static void writeSettings(const QString& server, const char* useTls, int connectTimeout = 15, int port = 0)
    {
        const QString file = platform::mail::mailSettingsFile();
        // The folder need not exist yet, and opening the file would not create it.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile ini(file);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each arg() call fills the lowest markers left: the port, then the TLS letter and the
        // certificate path together, then the timeout.
        ini.write(QStringLiteral("[CORREO]\r\nSERVIDOR=127.0.0.1\r\nPORT=%1\r\nUSEASSL=N\r\nUSETLS=%2\r\nUSEAEXCHANGE=N\r\n"
                                 "CERTIFICADO=%3\r\nESPERACONEXION=%4\r\n")
                      .arg(port ? port : peer_->port(server))
                      .arg(QString::fromLatin1(useTls), peer_->authorityFile())
                      .arg(connectTimeout)
                      .toUtf8());
    }

    // Writes to the database file past the server, so a call made while the window is open acts
    // like a change by another user.
    static void run(const QString& sql) { DatabaseFile::execute(server_->databasePath(), sql); }

    // A note marked "Correo" for MGOMEZ, as DEMO wrote it.
    static void addNote()
    {
        // The key FrmCorreo, 1 is the one addFile() uses, which is what ties the files to this
        // note. With ALE_NOTA 'N' the mail carries no alert lines until a row sets it to 'S'.
        run(QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, ALE_NOTA, COR_ALER, TEM_NOTA, USU_NOTA, "
                           "USU_ALTE) VALUES ('FrmCorreo', 1, 'U', 'N', 'S', 'Revisión de la planta', 'DEMO', 'MGOMEZ')"));
    }

    // addedBy decides whether the sender is asked: a file added by someone other than DEMO raises
    // a question before it goes out. The path and description are pasted into the SQL text, so
    // neither may hold a single quote.
    static void addFile(const QString& path, const QString& description, const char* addedBy)
    {
        run(QStringLiteral("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE, ACT_USUA) "
                           "VALUES ('FrmCorreo', 1, '%1', '%2', '%3')")
                .arg(path, description, QLatin1String(addedBy)));
    }

    // Opens the notes, runs during on the window (if given), then saves the first note
    // unchanged, as a user who presses edit and post.
    void saveFirstNote(const std::function<void(TFrmNotas&)>& during = {})
    {
        // Registered before PGenerarNotas(), which opens the window; the handler then runs in
        // place of the modal loop. It may capture by reference because it runs within this call.
        dialogs_.answerExec([&](QDialog& dialog) {
            auto& form = static_cast<TFrmNotas&>(dialog);
            // Runs when the note is loaded but not yet saved, the moment for a test to queue
            // answers, edit fields or change the database.
            if (during)
                during(form);
            auto& navigator = *form.findChild<TKNavegador*>(QStringLiteral("NavNotas"));
            navigator.BtnClick(TKNavegador::nbEdit);
            // Posting saves the note and sends the mail, so an error from the server leaves
            // through here and out of saveFirstNote().
            navigator.BtnClick(TKNavegador::nbPost);
            return int(QDialog::Rejected);
        });
        TFrmNotas notes;
        notes.PGenerarNotas(nullptr, connection_.get(), QStringLiteral("DEMO"), kForm, QStringLiteral("Prueba"),
                            QString(), QString(), QString());
    }

    static QStringList lines(const QJsonObject& message)
    {
        QStringList lines;
        for (const QJsonValue& line : message.value(u"body_lines").toArray())
            lines << line.toString();
        return lines;
    }

    // The message boxes since the last reset().
    std::vector<platform::DialogRequest> messageBoxes() const
    {
        std::vector<platform::DialogRequest> boxes;
        // Starts at the mark set by reset(). The filter on the kind leaves out windows such as the
        // notes window itself.
        for (std::size_t index = firstRequest_; index < dialogs_.requests().size(); ++index) {
            if (dialogs_.requests()[index].kind == platform::DialogKind::MessageBox)
                boxes.push_back(dialogs_.requests()[index]);
        }
        return boxes;
    }

    // Owned by the suite: created in SetUpTestSuite() and deleted in TearDownTestSuite().
    static inline SmtpPeer* peer_ = nullptr;
    ScriptedDialogs dialogs_;
    std::size_t firstRequest_ = 0;
    // The notes window borrows this pointer, so the connection has to outlive it; saveFirstNote()
    // destroys its window before returning.
    std::unique_ptr<SDCOMConnection> connection_;
};

TEST_F(NoteMail, TheAlternateUserReceivesTheNotesTopicAlertLinesTextAndFiles)
{
    // Removes the files when it goes out of scope, so it must last until they are read again for
    // the hash comparison.
    QTemporaryDir files;
    const QString acta = files.filePath(QStringLiteral("acta ñ.txt"));
    const QString plan = files.filePath(QStringLiteral("plan.pdf"));
    // Contents that a careless transfer would damage: a line holding a single dot, which ends the
    // data in SMTP unless it is escaped, and 4096 bytes outside ASCII. The ñ in the first name
    // tests the encoding of file names.
    for (const auto& [path, bytes] : {std::pair{acta, QByteArray("Acta de la reunión\r\n.\r\n")},
                                      std::pair{plan, QByteArray(4096, '\x9c')}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // An empty update leaves the note as addNote() wrote it. In the second row DES_NOT2 stays
    // empty, and the lines keep their own numbers, 1 and 3, without closing the gap. In the third,
    // the two empty lines of a bare note plus one more plus two lines for each of two files make
    // seven.
    const struct {
        const char* name;
        QString update;
        bool withFiles;
        QStringList expected;
    } rows[] = {
        {"nothing but the topic: two empty lines", {}, false, {u""_qs, u""_qs}},
        {"an alert, two of the lines and a long text",
         u"UPDATE GN_NOTAS SET ALE_NOTA = 'S', FEC_ALER = '2026-03-15 00:00:00', PRI_ALER = '0', "
         "DES_NOT1 = 'Año de ingreso', DES_NOT3 = 'Señor Muñoz', LIT_NOTA = 'Primera línea' || char(13) || char(10) || 'Segunda' "
         "WHERE FOR_NOTA = 'FrmCorreo'"_qs,
         false,
         {u""_qs, u"Fecha: 15/03/2026"_qs, u"Prioridad: Alta"_qs, u""_qs, u"1: Año de ingreso"_qs, u"3: Señor Muñoz"_qs,
          u"Texto: "_qs, u"Primera línea"_qs, u"Segunda"_qs, u""_qs}},
        {"two files and nothing else: one more empty line, then each file's two lines", {}, true,
         {u""_qs, u""_qs, u""_qs, u"Archivo: acta ñ.txt"_qs, u"Acta de la reunión"_qs, u"Archivo: plan.pdf"_qs,
          u"Plan de vacaciones"_qs}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        addNote();
        if (!row.update.isEmpty())
            run(row.update);
        if (row.withFiles) {
            addFile(acta, QStringLiteral("Acta de la reunión"), "DEMO");
            addFile(plan, QStringLiteral("Plan de vacaciones"), "DEMO");
        }
        saveFirstNote();
        // Both files were added by DEMO, who is also the sender, so no question comes up.
        EXPECT_TRUE(messageBoxes().empty());
        const QJsonArray received = peer_->messages();
        // Stops here on a wrong count, because the checks below read the first message.
        ASSERT_EQ(received.size(), 1);
        const QJsonObject got = received.first().toObject();
        EXPECT_EQ(got.value(u"subject").toString(), QStringLiteral("Revisión de la planta"));
        EXPECT_EQ(got.value(u"from_name").toString(), QStringLiteral("Usuario de Demostración"));
        EXPECT_EQ(got.value(u"from_address").toString(), kSender);
        EXPECT_EQ(got.value(u"to").toArray(), QJsonArray{u"mgomez@demo.example"_qs});
        // Both must hold: the password may travel only after STARTTLS has encrypted the
        // connection.
        EXPECT_TRUE(got.value(u"encrypted").toBool());
        EXPECT_TRUE(got.value(u"authenticated").toBool());
        // Joined into one text so that a failure prints both bodies whole; the bars keep empty
        // lines visible.
        EXPECT_EQ(lines(got).join(u'|').toStdString(), row.expected.join(u'|').toStdString());
        const QJsonArray attachments = got.value(u"attachments").toArray();
        ASSERT_EQ(attachments.size(), row.withFiles ? 2 : 0);
        for (qsizetype index = 0; index < attachments.size(); ++index) {
            SCOPED_TRACE(testing::Message() << "attachment " << index);
            // The attachments arrive in the order the files were added, acta first.
            const QString path = index == 0 ? acta : plan;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(attachments[index].toObject().value(u"filename").toString(), QFileInfo(path).fileName());
            // Compares the raw bytes by hash, so a changed line end or a lost dot shows up.
            EXPECT_EQ(attachments[index].toObject().value(u"sha256").toString().toLatin1(),
                      QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
    }
}

TEST_F(NoteMail, AFileAnotherUserAttachedGoesOutOnlyWhenTheSenderSaysSo)
{
    QTemporaryDir files;
    const QString mine = files.filePath(QStringLiteral("mio.txt"));
    const QString theirs = files.filePath(QStringLiteral("ajeno.txt"));
    for (const QString& path : {mine, theirs}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file holds its own path, which gives the two different contents.
        file.write(path.toUtf8());
    }
    for (const ModalResult answer : {ModalResult::No, ModalResult::Yes}) {
        SCOPED_TRACE(answer == ModalResult::Yes ? "answered Yes" : "answered No");
        reset();
        addNote();
        addFile(mine, QStringLiteral("Mío"), "DEMO");
        addFile(theirs, QStringLiteral("De María"), "MGOMEZ");
        // Queued while the window is open and before the post, the step that asks the question.
        saveFirstNote([&](TFrmNotas&) { dialogs_.answerWith(answer); });
        const std::vector<platform::DialogRequest> boxes = messageBoxes();
        // One box for two files: the sender's own file is not asked about.
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_TRUE(boxes[0].text.contains(theirs) && boxes[0].text.contains(u"MGOMEZ")) << boxes[0].text.toStdString();
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Prueba"));
        const QJsonArray received = peer_->messages();
        // The mail goes out under either answer; No drops the file, not the message.
        ASSERT_EQ(received.size(), 1);
        QStringList sent;
        for (const QJsonValue& file : received.first().toObject().value(u"attachments").toArray())
            sent << file.toObject().value(u"filename").toString();
        EXPECT_EQ(sent.join(u' ').toStdString(), answer == ModalResult::Yes ? "mio.txt ajeno.txt" : "mio.txt");
        // The body follows the attachments, so a file left out is not mentioned there either.
        EXPECT_EQ(lines(received.first().toObject()).contains(u"Archivo: ajeno.txt"_qs), answer == ModalResult::Yes);
    }
}

TEST_F(NoteMail, NothingIsSentWithoutAMailboxLoginOrForANoteTheServerRefused)
{
    // No login and no password: silently nothing.
    addNote();
    // Done after reset() has given DEMO a login. The connection is already open by then, and the
    // change still counts for the save.
    run(QStringLiteral("UPDATE GN_USUAR SET USU_MBOX = NULL, PAS_MBOX = NULL WHERE COD_USUA = 'DEMO'"));
    saveFirstNote();
    EXPECT_TRUE(messageBoxes().empty());
    EXPECT_TRUE(peer_->messages().isEmpty());

    // A note another user deleted meanwhile: the server refuses the change, and the mail
    // is not sent for it.
    reset();
    addNote();
    // The row disappears after the window has loaded it and before the post, so the server finds
    // nothing to change and the exception passes through the window to the caller.
    EXPECT_THROW(saveFirstNote([](TFrmNotas&) { run(QStringLiteral("DELETE FROM GN_NOTAS WHERE FOR_NOTA = 'FrmCorreo'")); }),
                 platform::Exception);
    EXPECT_TRUE(peer_->messages().isEmpty());
    // Stricter than having no message: the peer received no SMTP command at all.
    EXPECT_TRUE(peer_->commands().isEmpty());
}

TEST_F(NoteMail, AFailedMailIsToldToTheSenderAndTheNoteStaysSaved)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        platform::DialogIcon icon;
        // Empty where the caption is not checked.
        QString caption;
        QString text;
    };
    // The last two rows use the same server without encryption. With S the client insists on
    // STARTTLS and gives up when it is not offered; with N it goes on, but stops before sending
    // the password.
    const Case cases[] = {
        {"no mailbox for the alternate user: the send error box",
         [] { run(QStringLiteral("UPDATE GN_USUAR SET USU_MBOX = NULL WHERE COD_USUA = 'MGOMEZ'")); },
         platform::DialogIcon::Error, QStringLiteral("Prueba"),
         QStringLiteral("Error enviando correo electrónico. \r\nEMailSendError: El mensaje no tiene destinatario")},
        {"a server that does not offer STARTTLS: the connection message",
         [] { writeSettings(QStringLiteral("clear"), "S"); }, platform::DialogIcon::Information, QString(),
         QStringLiteral("Imposible conectar con el servidor \"127.0.0.1\"\rEl servidor no ofrece STARTTLS")},
        {"no TLS at all: the password stays home", [] { writeSettings(QStringLiteral("clear"), "N"); },
         platform::DialogIcon::Information, QString(),
         QStringLiteral("La contraseña del buzón no se envía por una conexión sin cifrar")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        reset();
        addNote();
        // A known old value, so that finding the new one at the end proves the save took place.
        run(QStringLiteral("UPDATE GN_NOTAS SET DES_NOT1 = 'antes' WHERE FOR_NOTA = 'FrmCorreo'"));
        // Has to come after reset(), which would overwrite the mailboxes and settings that the row
        // arranges.
        row.arrange();
        saveFirstNote([](TFrmNotas& form) {
            auto& note = *form.findChild<platform::ClientDataSet*>(QStringLiteral("QryGnNotas"));
            // Edits through the window's own dataset, so the new value travels with the post that
            // follows.
            note.edit();
            note.fieldByName(QStringLiteral("DES_NOT1")).setAsString(QStringLiteral("después"));
        });
        const std::vector<platform::DialogRequest> boxes = messageBoxes();
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_EQ(boxes[0].icon, row.icon);
        if (!row.caption.isEmpty()) {
            EXPECT_EQ(boxes[0].caption, row.caption);
        }
        // Just the beginning is compared, as the text may go on with further detail.
        EXPECT_TRUE(boxes[0].text.startsWith(row.text)) << boxes[0].text.toStdString();
        EXPECT_TRUE(peer_->messages().isEmpty());
        // Asks the database and not the window, which would show the new value even if it had not
        // been stored. Trimming drops any padding of the column.
        EXPECT_EQ(DatabaseFile::query(server_->databasePath(),
                                      QStringLiteral("SELECT DES_NOT1 FROM GN_NOTAS WHERE FOR_NOTA = 'FrmCorreo'"))
                      .at(0)
                      .at(0)
                      .toString()
                      .trimmed(),
                  QStringLiteral("después"));
    }
}

TEST_F(NoteMail, WhileTheMailGoesOutTheWindowIsPaintedAndTakesNoInput)
{
    // A server that waits for a TLS hello while the client waits for its greeting: the
    // transfer lasts until the connect timeout, long enough to look at the window.
    writeSettings(QStringLiteral("smtps"), "S", 2);
    addNote();
    bool looked = false;
    saveFirstNote([&](TFrmNotas& form) {
        // A zero timer fires when the event loop next turns. No loop runs between here and the
        // post, so that happens while the save waits for the mail. Passing the form as context
        // drops the call if the form is gone by then.
        QTimer::singleShot(0, &form, [&] {
            looked = true;
            EXPECT_FALSE(form.isEnabled());
            // With the controls detached, repainting during the transfer does not follow the
            // dataset.
            EXPECT_TRUE(form.findChild<platform::ClientDataSet*>(QStringLiteral("QryGnNotas"))->controlsDisabled());
            const QImage picture = form.grab().toImage();
            EXPECT_FALSE(picture.isNull());
            // Saves the picture for a person to look at, when the variable names a file; the test
            // does not depend on it.
            if (const QByteArray path = qgetenv("KPSLISTA_NOTE_MAIL_PICTURE"); !path.isEmpty())
                picture.save(QString::fromLocal8Bit(path));
        });
    });
    // If the timer had not fired, the checks inside it would have been skipped without a failure.
    EXPECT_TRUE(looked);
    const std::vector<platform::DialogRequest> boxes = messageBoxes();
    ASSERT_EQ(boxes.size(), 1U);
    // The text after the line break gives the cause and is left unchecked.
    EXPECT_TRUE(boxes[0].text.startsWith(u"Imposible conectar con el servidor \"127.0.0.1\"\r")) << boxes[0].text.toStdString();
}

} // namespace
