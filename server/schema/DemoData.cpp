/*
 * Fills an SQLite database with a repeatable set of demo companies, users, staff and notes.
 * generateDemoData checks the options, hashes the credentials and then writes everything in one
 * transaction: the schema, the shared catalogues, and for each company a plan that planCompany
 * makes in memory and Writer inserts. The notes come last because they refer to employees of the
 * first company's plan. Dates derive from the reference date and choices from seeded generators,
 * so adding, removing or moving a single draw changes everything drawn after it in the same
 * stream. Rows of a plan refer to one another by index into its vectors.
 */
#include "schema/DemoData.h"

#include "auth/Credential.h"
#include "platform/errors/errors.h"
#include "schema/CompanyLogo.h"
#include "schema/Schema.h"

#include <QDateTime>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <map>
#include <set>

namespace server::schema {

// ---------------------------------------------------------------------------------------
// Credentials

std::optional<QString> DemoCredentials::credentialFor(const QString& userCode) const
{
    // The user's own entry wins over the common one, even when it is empty. The lookup is in
    // capitals because parseCredentialFile stores the names that way.
    const auto own = perUser.constFind(userCode.toUpper());
    if (own != perUser.constEnd())
        return *own;
    return everyUser;
}

// Reads one USER=credential per line, with * as the user that stands for everyone without a line
// of his own. Blank lines and lines whose first visible character is # are skipped; a later line
// for the same user replaces the earlier one.
DemoCredentials parseCredentialFile(const QByteArray& content)
{
    DemoCredentials credentials;
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QByteArray line = lines[index];
        // Drops the carriage return of a file with Windows line ends, which would otherwise become
        // part of the credential. Other trailing blanks are kept as part of it.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        const qsizetype separator = line.indexOf('=');
        const QString user = QString::fromUtf8(line.left(separator)).trimmed().toUpper();
        // A line without the sign and a line with nothing before it are both refused. The message
        // counts lines from 1, hence index + 1.
        if (separator < 0 || user.isEmpty())
            throw platform::EConvertError(
                QStringLiteral("Línea %1 del archivo de credenciales: se esperaba USUARIO=credencial")
                    .arg(index + 1));
        // Everything after the first = belongs to the credential, untrimmed: "demo = a=b" gives
        // the user DEMO and the credential " a=b", with its leading blank.
        const QString credential = QString::fromUtf8(line.mid(separator + 1));
        if (user == QLatin1String("*"))
            credentials.everyUser = credential;
        else
            credentials.perUser.insert(user, credential);
    }
    return credentials;
}

namespace {

// ---------------------------------------------------------------------------------------
// Deterministic random numbers: xoshiro256** seeded through splitmix64. The standard
// library's distributions differ between implementations, so everything drawn here is
// integer arithmetic of our own.

std::uint64_t splitMix(std::uint64_t& state)
{
    // Advances the caller's state, so that successive calls give different words. The arithmetic
    // relies on unsigned 64-bit overflow wrapping around.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A small generator with independent streams. Each company draws from the stream of its code and
// the notes from stream 1000, so a change in the draws for one company leaves those of the others
// as they were.
class DemoRandom {
public:
    DemoRandom(std::uint64_t seed, std::uint64_t stream)
    {
        std::uint64_t state = seed ^ (stream * 0xd1b54a32d192ed03ULL);
        // The four words come from four different splitmix states, and splitmix maps different
        // states to different results. At most one word can therefore be zero, which matters
        // because a state of four zeros would yield zeros for good.
        for (std::uint64_t& word : state_)
            word = splitMix(state);
    }

    std::uint64_t next()
    {
        const std::uint64_t result = rotate(state_[1] * 5, 7) * 9;
        // Taken before state_[1] changes below; the order of these steps is part of the algorithm,
        // and swapping two of them gives another sequence.
        const std::uint64_t shifted = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= shifted;
        state_[3] = rotate(state_[3], 45);
        return result;
    }

    // 0 <= result < bound
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
    // Both ends are included: between(19, 62) draws from 44 values. low must not exceed high, as
    // below needs a bound of at least 1.
    int between(int low, int high) { return low + below(high - low + 1); }
    // below(100) gives 0 to 99, so a chance of 0 is never met, 100 is always met, and 35 is met by
    // the values 0 to 34.
    bool percent(int chance) { return below(100) < chance; }

    // One draw per call. The list must not be empty, because the remainder by zero in below is
    // undefined; the reference returned points into the list itself.
    template <typename T>
    const T& pick(const std::vector<T>& items)
    {
        return items[static_cast<size_t>(below(static_cast<int>(items.size())))];
    }

private:
    // bits has to lie between 1 and 63: with 0 the right shift would be by 64, which is undefined
    // for a 64-bit value.
    static std::uint64_t rotate(std::uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }
    std::array<std::uint64_t, 4> state_{};
};

// ---------------------------------------------------------------------------------------
// Statements

struct Null {};

// A prepared statement to be run once per row, for statements that return no rows. It keeps the
// connection to read error texts from, so the connection must outlive it. Each SQLite error in
// preparing, binding or stepping ends in an EDatabaseError.
class Statement {
public:
    Statement(sqlite3* database, const char* sql) : database_(database)
    {
        // When preparing fails, SQLite leaves statement_ null. The exception then leaves the
        // constructor without the destructor running, and nothing is left to finalize.
        if (sqlite3_prepare_v2(database, sql, -1, &statement_, nullptr) != SQLITE_OK)
            fail(sql);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Values go to the placeholders in the order given, and the type of each one picks the bind
    // overload and so the storage class in SQLite. One value too many fails in bind.
    template <typename... Values>
    void run(const Values&... values)
    {
        // SQLite numbers parameters from 1, and the comma fold evaluates from left to right, so
        // the first value gets 1, the second 2, and so on.
        int index = 1;
        (bind(index++, values), ...);
        if (sqlite3_step(statement_) != SQLITE_DONE)
            fail(sqlite3_sql(statement_));
        // Without the reset SQLite refuses new bindings on a statement that has been stepped.
        // Clearing the bindings keeps values of this row from reaching the next.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

private:
    [[noreturn]] void fail(const char* sql) const
    {
        // The text comes from the connection's last error, so fail has to run before any other
        // SQLite call on that connection.
        throw platform::EDatabaseError(QStringLiteral("No se pudieron escribir los datos de demostración: %1\n%2")
                                           .arg(QString::fromUtf8(sqlite3_errmsg(database_)),
                                                QString::fromUtf8(sql)));
    }
    void check(int result) const
    {
        if (result != SQLITE_OK)
            fail(sqlite3_sql(statement_));
    }
    void bind(int index, Null) { check(sqlite3_bind_null(statement_, index)); }
    // There is no overload for char: it would be promoted to this one and stored as a number, 'F'
    // as 70. Single letters are therefore passed as a QString or as a literal such as "S".
    void bind(int index, int value) { check(sqlite3_bind_int(statement_, index, value)); }
    void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(statement_, index, value)); }
    void bind(int index, double value) { check(sqlite3_bind_double(statement_, index, value)); }
    void bind(int index, const char* value) { check(sqlite3_bind_text(statement_, index, value, -1, SQLITE_TRANSIENT)); }
    void bind(int index, const QString& value)
    {
        // utf8 dies when this function returns, before the statement is stepped; SQLITE_TRANSIENT
        // makes SQLite take its own copy. An empty QString is stored as empty text, so a NULL
        // needs an empty optional or Null.
        const QByteArray utf8 = value.toUtf8();
        check(sqlite3_bind_text(statement_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
    }
    // Bytes are stored as a BLOB, not as text; the company logo takes this way.
    void bind(int index, const QByteArray& value)
    {
        check(sqlite3_bind_blob(statement_, index, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    }
    // An empty optional becomes NULL; a filled one goes on to the overload of the type it holds.
    template <typename T>
    void bind(int index, const std::optional<T>& value)
    {
        if (value)
            bind(index, *value);
        else
            bind(index, Null{});
    }

    sqlite3* database_;
    sqlite3_stmt* statement_ = nullptr;
};

void execute(sqlite3* database, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(database, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The reason is copied into a QString first, because message belongs to SQLite and is
        // freed on the next line. Freeing a null message does nothing.
        const QString reason = QString::fromUtf8(message ? message : sqlite3_errmsg(database));
        sqlite3_free(message);
        throw platform::EDatabaseError(QStringLiteral("No se pudieron escribir los datos de demostración: %1").arg(reason));
    }
}

// Undoes everything unless the generation got to its commit.
class TransactionGuard {
public:
    // The caller must not have a transaction open, since SQLite does not nest BEGIN. If BEGIN
    // fails, the constructor throws and no rollback is attempted.
    explicit TransactionGuard(sqlite3* database) : database_(database) { execute(database, "BEGIN"); }
    ~TransactionGuard()
    {
        // The result of the rollback is ignored: this usually runs while an exception is on its
        // way out, and throwing a second one would end the process.
        if (!committed_)
            sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    void commit()
    {
        execute(database_, "COMMIT");
        // Set after COMMIT succeeded, so that a COMMIT that throws is still rolled back by the
        // destructor.
        committed_ = true;
    }

private:
    sqlite3* database_;
    bool committed_ = false;
};

// Gives "2026-03-05 00:00:00" for a date alone. Year first and zero-padded, the texts sort in the
// order of time.
QString dateTimeText(const QDate& date, const QTime& time = QTime(0, 0))
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

QString dateText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// ---------------------------------------------------------------------------------------
// Fixed catalogues

struct Company {
    // Doubles as the number of the company's random stream, so two companies with the same code
    // would draw the same plan.
    int code;
    const char* shortName;
    const char* name;
    double taxNumber;
    int country;
    int sharePercent; // of all occupied positions
    QColor colour;
    Emblem emblem;
};

// The shares add up to 100: at scale 1 the 500 occupied positions split into 200, 125, 100 and 75.
// The first entry has to stay the company with code 1, because its plan feeds the notes, and these
// are linked to company 1 in the SQL itself.
const std::array<Company, 4> companies = {{
    {1, "DEMO", "Compañía de Demostración S.A.S.", 900123456, 1, 40, QColor(0x1f, 0x4e, 0x8c), Emblem::RisingBars},
    {2, "ANDINA", "Distribuidora Andina de Alimentos Ltda.", 800456789, 1, 25, QColor(0x2e, 0x8b, 0x57), Emblem::Mountains},
    {3, "CARIBE", "Servicios Médicos del Caribe S.A.", 890987654, 1, 20, QColor(0xc0, 0x39, 0x2b), Emblem::MedicalCross},
    {4, "ÁLAMO", "Transportes y Logística El Álamo S.A.", 901234567, 2, 15, QColor(0x3c, 0x8d, 0x2f), Emblem::Poplar},
}};

struct DemoUser {
    const char* code;
    const char* name;
    const char* permissions; // launch layout: default company, type letter, letters
    std::vector<int> companies;
    const char* blockedMessage; // null: not blocked
};

const std::vector<DemoUser>& demoUsers()
{
    // The hashes of the credentials are matched to this list by position. A user with an empty
    // company list still gets a login, but no row that allows a company.
    static const std::vector<DemoUser> users = {
        {"DEMO", "Usuario de Demostración", "1DSSSNNNNN", {1, 2, 3, 4}, nullptr},
        {"MGOMEZ", "María Fernanda Gómez Peña", "1CSSNNNNNN", {1, 2}, nullptr},
        {"JPEREZ", "José Luis Pérez Núñez", "1CSNNNNNNN", {1}, nullptr},
        {"AUDITOR", "Inés Muñoz Ibáñez", "1ASNNNNNNN", {1, 2, 3, 4}, nullptr},
        {"RRAMIREZ", "Raúl Ramírez Ordóñez", "2DSSNNNNNN", {2, 3}, nullptr},
        {"LCASTANO", "Lucía Castaño Zúñiga", "3CSSSNNNNN", {3}, nullptr},
        {"INVITADO", "Usuario Invitado", "1C", {1}, nullptr},
        {"OBELTRAN", "Óscar Beltrán Vélez", "1CSSNNNNNN", {1},
         "Usuario bloqueado por tres intentos fallidos. Comuníquese con el administrador."},
        {"ASUAREZ", "Ángela Suárez Ríos", "4DSSNNNNNN", {}, nullptr},
    };
    return users;
}

// A job title with what the plan draws from it: how often it occurs, its salary range and the text
// of its duties.
struct Title {
    const char* name;
    const char* level; // AC_NIVEL code
    // Chance relative to the other titles. The weights add up to 126, so a weight of 12 is drawn
    // about once in ten and a half positions.
    int weight;
    int minimumSalary; // thousands
    int maximumSalary;
    const char* duties;
};

// The place in this list decides the code that titleCode writes, C001 for the first, so inserting
// a title in the middle renumbers the ones after it. The first title is the one given to the first
// position of every company.
const std::vector<Title> titles = {
    {"Gerente General", "01", 1, 18000, 25000, "Dirigir la compañía, fijar sus políticas y responder ante la junta directiva."},
    {"Director Administrativo y Financiero", "01", 1, 12000, 17000, "Planear y controlar los recursos financieros, físicos y administrativos."},
    {"Director de Talento Humano", "01", 1, 11000, 15000, "Dirigir la selección, la nómina, el bienestar y la formación del personal."},
    {"Director de Operaciones", "01", 1, 11000, 16000, "Coordinar la operación diaria y los indicadores de servicio."},
    {"Asesor Jurídico", "02", 2, 8000, 12000, "Emitir conceptos jurídicos y representar a la compañía en los procesos."},
    {"Asesor de Control Interno", "02", 1, 7500, 11000, "Evaluar el sistema de control interno y hacer seguimiento a los planes de mejora."},
    {"Profesional Universitario", "03", 12, 4200, 6500, "Ejecutar los proyectos del área y elaborar los informes técnicos."},
    {"Profesional Especializado", "03", 6, 6000, 8500, "Liderar estudios y proyectos especializados del área."},
    {"Contador Público", "03", 3, 5000, 7500, "Llevar la contabilidad, preparar los estados financieros y las declaraciones."},
    {"Ingeniero de Sistemas", "03", 4, 5200, 8000, "Administrar la infraestructura tecnológica y dar soporte a los usuarios."},
    {"Analista de Nómina", "03", 3, 3800, 5200, "Liquidar la nómina, las prestaciones sociales y los aportes."},
    {"Psicólogo Organizacional", "03", 2, 4000, 5800, "Aplicar pruebas de selección y programas de clima laboral."},
    {"Médico General", "03", 3, 7000, 9500, "Atender la consulta de salud ocupacional y los exámenes de ingreso."},
    {"Enfermero Jefe", "03", 3, 4200, 5600, "Coordinar el servicio de enfermería y los turnos del personal."},
    {"Técnico Administrativo", "04", 10, 2300, 3400, "Apoyar los trámites administrativos y el archivo del área."},
    {"Técnico en Mantenimiento", "04", 6, 2400, 3600, "Realizar el mantenimiento preventivo y correctivo de equipos."},
    {"Técnico de Sistemas", "04", 4, 2500, 3500, "Instalar equipos y atender la mesa de ayuda."},
    {"Auxiliar Contable", "05", 6, 1600, 2300, "Registrar comprobantes, conciliaciones y causaciones."},
    {"Auxiliar Administrativo", "05", 12, 1500, 2200, "Atender al público, radicar correspondencia y manejar el archivo."},
    {"Secretario Ejecutivo", "05", 4, 1800, 2600, "Manejar la agenda de la dirección y la correspondencia."},
    {"Conductor", "05", 6, 1700, 2400, "Conducir los vehículos de la compañía y velar por su mantenimiento."},
    {"Operario de Producción", "05", 14, 1400, 1900, "Operar las máquinas de la línea y cumplir las metas de producción."},
    {"Auxiliar de Bodega", "05", 8, 1400, 1900, "Recibir, almacenar y despachar la mercancía de la bodega."},
    {"Vigilante", "05", 4, 1400, 1800, "Controlar el acceso a las instalaciones y custodiar los bienes."},
    {"Auxiliar de Servicios Generales", "05", 6, 1300, 1700, "Mantener limpias y ordenadas las instalaciones."},
    {"Recepcionista", "05", 3, 1400, 1900, "Atender las llamadas y a los visitantes de la sede."},
};

struct CodeName {
    const char* code;
    const char* name;
};

// The titles above refer to these codes as plain text, and nothing checks that they match: a level
// missing here would leave titles without a level name.
const std::vector<CodeName> levels = {
    {"01", "Directivo"}, {"02", "Asesor"}, {"03", "Profesional"}, {"04", "Técnico"}, {"05", "Asistencial"},
};
// planCompany writes these codes as literals: OCUPA or PROVI for a held position, VACAN or VATEM
// for a vacant one, and ENCAR while someone stands in. A code renamed here has to be renamed there
// too.
const std::vector<CodeName> positionStates = {
    {"OCUPA", "Ocupado en propiedad"}, {"PROVI", "Ocupado en provisionalidad"}, {"ENCAR", "Provisto por encargo"},
    {"VACAN", "Vacante definitiva"},   {"VATEM", "Vacante temporal"},         {"SUPRI", "Suprimido"},
};
// Also repeated as literals in planCompany, where LNR goes to the two upper levels and the other
// four are drawn by percentage.
const std::vector<CodeName> positionTypes = {
    {"CAR", "Carrera administrativa"}, {"LNR", "Libre nombramiento y remoción"}, {"PRO", "Provisional"},
    {"TEM", "Temporal"},               {"TOF", "Trabajador oficial"},
};
// TERMI is the reason planCompany gives to each ended fixed-term contract; an ended open-ended one
// draws any entry of this list, TERMI included.
const std::vector<CodeName> leavingReasons = {
    {"RENUN", "Renuncia voluntaria"},       {"TERMI", "Terminación del contrato a término fijo"},
    {"MUTUO", "Mutuo acuerdo"},            {"JUSTA", "Despido con justa causa"},
    {"PENSI", "Reconocimiento de pensión"}, {"FALLE", "Fallecimiento"},
};
// Nodes keep an index into this list, and costCentreCode turns it into the stored code: the twelve
// entries become 100, 110 and so on up to 210.
const std::vector<const char*> costCentres = {
    "Administración General", "Contabilidad y Finanzas", "Talento Humano", "Tecnología de la Información",
    "Producción Planta Norte", "Producción Planta Sur", "Logística y Distribución", "Ventas Región Andina",
    "Ventas Región Caribe", "Mantenimiento Industrial", "Servicios Médicos", "Compras y Suministros",
};

struct Direction {
    const char* name;
    std::vector<const char*> departments;
};
// Five directions with 17 departments in all. Together with the general management they make up
// the first three levels of every company's tree.
const std::vector<Direction> directions = {
    {"Dirección Administrativa y Financiera", {"Contabilidad", "Tesorería", "Presupuesto", "Compras"}},
    {"Dirección de Talento Humano", {"Nómina y Prestaciones", "Selección y Desarrollo", "Bienestar y Salud Ocupacional"}},
    {"Dirección de Operaciones", {"Producción", "Mantenimiento", "Logística", "Control de Calidad"}},
    {"Dirección Comercial", {"Ventas", "Mercadeo", "Servicio al Cliente"}},
    {"Dirección de Tecnología", {"Infraestructura", "Desarrollo de Software", "Mesa de Ayuda"}},
};

struct FirstName {
    const char* name;
    char sex;
};
// The sex is stored with the employee and also restricts the second first name. A name listed
// twice is drawn twice as often.
const std::vector<FirstName> firstNames = {
    {"María", 'F'},  {"José", 'M'},     {"Andrés", 'M'},   {"Inés", 'F'},      {"Sofía", 'F'},    {"Martín", 'M'},
    {"Iván", 'M'},   {"Ramón", 'M'},    {"Begoña", 'F'},   {"Nuria", 'F'},     {"Íñigo", 'M'},    {"Óscar", 'M'},
    {"Raúl", 'M'},   {"Lucía", 'F'},    {"Rubén", 'M'},    {"Adrián", 'M'},    {"Mónica", 'F'},   {"Verónica", 'F'},
    {"Ángela", 'F'}, {"Jesús", 'M'},    {"Joaquín", 'M'},  {"Sebastián", 'M'}, {"Julián", 'M'},   {"Héctor", 'M'},
    {"Fátima", 'F'}, {"Noemí", 'F'},    {"Camila", 'F'},   {"Valentina", 'F'}, {"Daniela", 'F'},  {"Carolina", 'F'},
    {"Juan", 'M'},   {"Carlos", 'M'},   {"Luis", 'M'},     {"Jorge", 'M'},     {"Natalia", 'F'},  {"Paula", 'F'},
    {"Ana", 'F'},    {"Rocío", 'F'},    {"Tomás", 'M'},    {"Nicolás", 'M'},   {"Simón", 'M'},    {"Matías", 'M'},
    {"Begoña", 'F'}, {"Jazmín", 'F'},   {"Fernando", 'M'}, {"Gustavo", 'M'},   {"Marisol", 'F'},  {"Iñaki", 'M'},
};
const std::vector<const char*> surnames = {
    "García",    "Rodríguez", "Martínez", "Hernández", "López",     "González",  "Pérez",    "Sánchez",
    "Ramírez",   "Torres",    "Flórez",   "Gómez",     "Díaz",      "Vásquez",   "Muñoz",    "Peña",
    "Ibáñez",    "Núñez",     "Castaño",  "Ordóñez",   "Londoño",   "Cañas",     "Zúñiga",   "Jiménez",
    "Gutiérrez", "Álvarez",   "Suárez",   "Méndez",    "Ríos",      "Ávila",     "Vélez",    "Ortiz",
    "Marín",     "Galán",     "Beltrán",  "Quiñones",  "Montaño",   "Úsuga",     "Echeverría", "Patiño",
    "Ocampo",    "Ñustes",    "Cárdenas", "Agudelo",   "Restrepo",  "Santamaría", "Bermúdez", "Acuña",
};

const std::vector<const char*> observations = {
    "Cargo creado por el Acuerdo 015 de 2019.",
    "Pendiente de reclasificación en el manual de funciones.",
    "Teletrabajo dos días por semana.",
    "Titular en comisión de estudios hasta fin de año.",
    "Requiere licencia de conducción categoría C2.",
    "Plaza financiada con recursos del proyecto de expansión.",
};

// Acting-assignment type codes, as the reports name them.
const std::array<char, 8> assignmentTypes = {'D', 'F', 'T', 'C', 'P', 'O', 'S', 'A'};

struct Digiflag {
    const char* code;
    const char* description;
    const char* value;
};
// The general values, written with company 0 and country 0. digiflagOverrides adds rows for a
// particular company, country or both.
const std::vector<Digiflag> digiflags = {
    {"PLAFECCO", "Fecha de corte del informe general de planta: 'A' fecha actual, 'M' último día del mes.", "A"},
    {"PLAVACAN", "Incluir las plazas vacantes en los informes de planta de personal (S/N).", "N"},
    {"CONDIAVE", "Días de anticipación con que se alerta el vencimiento de los contratos.", "30"},
    {"ENCMAXDI", "Máximo de días de un encargo sin prórroga.", "180"},
    {"EXCFORMA", "Formato de la exportación a Excel: 'X' libro xlsx, 'C' texto separado por comas.", "X"},
    {"NOTCORRE", "Enviar por correo las alertas de notas al usuario alterno (S/N).", "S"},
    {"SALMINIM", "Salario mínimo mensual legal vigente.", "1300000"},
    {"NMREDSAL", "Redondeo del sueldo básico en la liquidación de la nómina.", "1000"},
};

struct DigiflagOverride {
    const char* code;
    int company;
    int country;
    const char* value;
};
// Each code must also appear in digiflags, because the description is copied from that row without
// checking that it was found. A zero leaves the company or the country as in the general row.
const std::vector<DigiflagOverride> digiflagOverrides = {
    {"CONDIAVE", 1, 0, "45"},
    {"ENCMAXDI", 3, 0, "90"},
    {"SALMINIM", 0, 2, "2500000"},
    {"PLAVACAN", 4, 2, "S"},
};

struct ProgramDigiflags {
    const char* program;
    std::vector<const char*> codes;
};
const std::vector<ProgramDigiflags> programDigiflags = {
    {"KPsLista", {"PLAFECCO", "PLAVACAN", "CONDIAVE", "ENCMAXDI", "EXCFORMA"}},
    {"KNmLiqui", {"SALMINIM", "NMREDSAL"}},
    {"KGnNotas", {"NOTCORRE"}},
};

const std::vector<const char*> noteTopics = {
    "Revisión de contrato a término fijo", "Vencimiento del periodo de prueba", "Soporte de encargo pendiente",
    "Actualizar hoja de vida",             "Evaluación de desempeño anual",     "Vacaciones pendientes por disfrutar",
    "Certificado de estudios",             "Reintegro después de incapacidad",  "Renovación de la planta temporal",
    "Auditoría de la nómina de marzo",
};
const std::vector<const char*> noteLines = {
    "Revisar con el jefe inmediato antes del viernes.",  "Solicitar los soportes a la oficina de archivo.",
    "Confirmar la fecha con Talento Humano.",            "El empleado ya entregó la documentación.",
    "Pendiente la firma del director.",                  "Informar a la caja de compensación.",
    "Verificar el cálculo de la liquidación.",           "Programar la reunión de seguimiento.",
};

// ---------------------------------------------------------------------------------------
// The plan of one company, made in memory before anything is written.

struct Node {
    // What children and the written rows refer to, whereas inside the plan a node is named by its
    // index in the vector. The first node has index 0, code 1 and sequence 1001.
    int sequence;   // RMT_ANIV
    int code;       // COD_NIVE
    int depth;      // NUM_NIVE
    std::optional<int> parent;
    QString name;
    int costCentre; // index into costCentres
};

struct Employee {
    double id;
    QString firstName;
    QString lastName;
    char sex;
    QDate birth;
};

struct Position {
    int number;                 // RMT_PLAN
    // Empty for a vacant position. The index is turned into the employee's id when the row is
    // written.
    std::optional<size_t> holder; // index into employees
    size_t title;
    const char* state;
    const char* type;
    size_t node;
    QString observation;
    // Unlike holder, this is already the id of the employee standing in, not an index.
    std::optional<double> temporaryReplacement;
};

// One contract, current or ended. employee, title and node are indices into their lists, while
// position is the number of the position as stored.
struct Contract {
    size_t employee;
    QString number;
    char type;
    size_t title;
    const char* state;
    int costCentre;
    std::optional<const char*> leavingReason;
    QDate signedOn;
    QDate starts;
    std::optional<QDate> expires;
    size_t node;
    int position;
    double salary;
    bool unionMember;
    bool active;
};

// One acting assignment: who stands in for whom, under which contract and when. Both positions are
// indices here, unlike the position of a Contract, which is a number.
struct Assignment {
    size_t acting;        // employee indices
    size_t replaced;
    size_t contract;      // the acting employee's current contract
    int sequence;
    char type;
    size_t position;      // index into positions: the position taken over
    size_t replacedPosition;
    QDate starts;
    QDate ends;
};

// Everything planned for one company. The vectors are filled in an order in which each refers to
// those already there, and elements must not be removed or reordered afterwards, as that would
// shift the indices the others hold.
struct CompanyPlan {
    std::vector<Node> nodes;
    std::vector<Employee> employees;
    std::vector<Position> positions;
    std::vector<Contract> contracts;
    std::vector<Assignment> assignments;
    // SIZE_MAX for a former employee, as in positionOfEmployee. The assignments index with these
    // values unchecked, which holds because they draw from position holders alone.
    std::vector<size_t> currentContract;   // per employee with a position
    std::vector<size_t> positionOfEmployee;
};

// Counts from 1 and pads to three digits: index 0 gives C001 and index 25 gives C026.
QString titleCode(size_t title) { return QStringLiteral("C%1").arg(title + 1, 3, 10, QLatin1Char('0')); }
int costCentreCode(int index) { return 100 + 10 * index; }

// Draws a title in proportion to its weight by walking down the list until the ticket is used up.
// A ticket of 5 loses 1 to each of the first four titles, and the 2 of the fifth takes the
// remaining 1 below zero, so index 4 is returned.
size_t pickWeightedTitle(DemoRandom& random)
{
    static const int total = [] {
        int sum = 0;
        for (const Title& title : titles)
            sum += title.weight;
        return sum;
    }();
    int ticket = random.below(total);
    for (size_t index = 0; index < titles.size(); ++index) {
        ticket -= titles[index].weight;
        if (ticket < 0)
            return index;
    }
    // Not reached while the ticket is below the sum of the weights; it gives the compiler a return
    // on every path.
    return titles.size() - 1;
}

// Draws in whole thousands, so every salary ends in three zeros: a range of 1300 to 1700 gives
// 1,300,000 to 1,700,000.
double salaryFor(DemoRandom& random, size_t title)
{
    return 1000.0 * random.between(titles[title].minimumSalary, titles[title].maximumSalary);
}

QString cutTo(const QString& text, qsizetype length) { return text.left(length); }

// Makes one person from the index and a few draws. The index fixes the range of the id: index 3
// gets 10,003,000 to 10,003,999. Another company uses the same ranges, so an id identifies a
// person within one company.
Employee makeEmployee(DemoRandom& random, int index, const QDate& today)
{
    Employee employee;
    // Identification numbers grow with the index and never collide within a company.
    employee.id = 10'000'000.0 + 1000.0 * index + random.below(1000);
    const FirstName& first = random.pick(firstNames);
    employee.sex = first.sex;
    QString names = QString::fromUtf8(first.name);
    if (random.percent(35)) {
        // A second first name of the same sex, as is common in Spanish-speaking countries.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const FirstName& second = random.pick(firstNames);
            // Compared by text and not by address, because a name can stand in the list twice. If
            // none of the eight draws fits, the employee keeps a single first name.
            if (second.sex == first.sex && qstrcmp(second.name, first.name) != 0) {
                names += QLatin1Char(' ') + QString::fromUtf8(second.name);
                break;
            }
        }
    }
    employee.firstName = cutTo(names, 25);
    employee.lastName = cutTo(QString::fromUtf8(random.pick(surnames)) + QLatin1Char(' ')
                                  + QString::fromUtf8(random.pick(surnames)),
                              40);
    // Going back up to 364 days more spreads the birthdays over the year; ages run from 19 to just
    // under 63 on the reference date.
    employee.birth = today.addYears(-random.between(19, 62)).addDays(-random.below(365));
    return employee;
}

struct Period {
    QDate first; // first day of the reference month
    QDate last;  // last day
};

// Dates of the current contract of a position holder, spread so that the reference month
// sees contracts that start in it, expire in it, cover it, and open-ended ones.
void planCurrentContractDates(DemoRandom& random, const QDate& today, const Period& month, Contract& contract)
{
    // Both ends count: from the 1st to the 31st are 30 days, plus one is 31. below(monthLength)
    // then gives an offset of 0 to 30, which stays within the month.
    const int monthLength = static_cast<int>(month.first.daysTo(month.last)) + 1;
    // One draw picks the kind by cumulative limits: 52 in a hundred long-standing open-ended
    // contracts, 4 open-ended new ones, 14 covering the month, 8 starting in it, 8 expiring in it,
    // 10 for a job and 4 apprenticeships.
    const int kind = random.below(100);
    if (kind < 52) {
        contract.type = 'I';
        contract.starts = today.addDays(-random.between(90, 25 * 365));
    } else if (kind < 56) { // open-ended, a new hire of this month
        contract.type = 'I';
        contract.starts = month.first.addDays(random.below(monthLength));
    } else if (kind < 70) { // fixed term covering the month
        contract.type = 'F';
        contract.starts = month.first.addDays(-random.between(15, 330));
        // The last day is included, hence one day less: a year from 10 March 2025 ends on 9 March
        // 2026.
        contract.expires = contract.starts.addYears(1).addDays(-1);
        if (*contract.expires < month.last)
            contract.expires = month.last.addDays(random.between(1, 200));
    } else if (kind < 78) { // fixed term starting within the month
        contract.type = 'F';
        contract.starts = month.first.addDays(random.below(monthLength));
        contract.expires = contract.starts.addMonths(random.percent(50) ? 6 : 12).addDays(-1);
    } else if (kind < 86) { // fixed term expiring within the month
        contract.type = 'F';
        contract.expires = month.first.addDays(random.below(monthLength));
        // Worked backwards from the expiry, again with both ends included: six months up to 20
        // March 2026 start on 21 September 2025.
        contract.starts = contract.expires->addMonths(-(random.percent(50) ? 6 : 12)).addDays(1);
    } else if (kind < 96) { // for the duration of a job
        contract.type = 'O';
        contract.starts = today.addDays(-random.between(30, 720));
        // The remaining 30 in a hundred have no expiry date, which is stored as NULL.
        if (random.percent(70))
            contract.expires = today.addDays(random.between(20, 400));
    } else { // apprenticeship
        contract.type = 'A';
        contract.starts = today.addDays(-random.between(10, 170));
        // Started at most 170 days ago and lasting six months, at least 180 days after the start,
        // so an apprenticeship is still running on the reference date.
        contract.expires = contract.starts.addMonths(6).addDays(-1);
    }
    contract.signedOn = contract.starts.addDays(-random.between(1, 15));
}

// Plans one company in steps that build on each other: tree, employees, positions, contracts,
// acting assignments. All draws come from one generator in that order, so a new draw in an early
// step changes the steps after it. Nothing is written here. today is the reference date of the
// options, not the date of the clock.
CompanyPlan planCompany(const Company& company, int occupiedPositions, int scale, std::uint64_t seed,
                        const QDate& today)
{
    DemoRandom random(seed, static_cast<std::uint64_t>(company.code));
    const Period month{QDate(today.year(), today.month(), 1),
                       QDate(today.year(), today.month(), today.daysInMonth())};
    CompanyPlan plan;

    // Organisation tree: the general management, its directions, their departments and,
    // below these, working groups whose number grows with the scale.
    const int groupsPerDepartment = (scale + 9) / 10;
    int nextNode = 0;
    // Adds a node and returns its sequence number, which its children take as parent; a parent has
    // to be added before them for that reason. The cost centre is an index and not a code.
    auto addNode = [&](int depth, std::optional<int> parent, QString name, int costCentre) {
        ++nextNode;
        plan.nodes.push_back({1000 + nextNode, nextNode, depth, parent, cutTo(name, 90), costCentre});
        return plan.nodes.back().sequence;
    };
    const int root = addNode(1, std::nullopt, QStringLiteral("Gerencia General"), 0);
    int departmentCount = 0;
    for (const Direction& direction : directions) {
        // The counter has not moved yet, so a direction shares the cost centre of its own first
        // department.
        const int directionNode = addNode(2, root, QString::fromUtf8(direction.name),
                                          departmentCount % static_cast<int>(costCentres.size()));
        for (const char* department : direction.departments) {
            // The 17 departments outnumber the 12 cost centres, so the remainder starts over: the
            // thirteenth department gets index 0 again.
            const int costCentre = departmentCount++ % static_cast<int>(costCentres.size());
            const QString departmentName = QStringLiteral("Departamento de ") + QString::fromUtf8(department);
            const int departmentNode = addNode(3, directionNode, departmentName, costCentre);
            // The number of groups is a tenth of the scale rounded up: 1 for scales 1 to 10, 2
            // from 11 on.
            for (int group = 1; group <= groupsPerDepartment; ++group)
                addNode(4, departmentNode,
                        QStringLiteral("Grupo %1 de %2").arg(group).arg(QString::fromUtf8(department)), costCentre);
        }
    }
    // Indices of the nodes by level, so that positions can be spread unevenly over them. At scale
    // 1 there are 6 upper nodes, 17 departments and 17 groups, and none of the three lists is
    // empty, which pick requires.
    std::vector<size_t> upperNodes;
    std::vector<size_t> departmentNodes;
    std::vector<size_t> groupNodes;
    for (size_t index = 0; index < plan.nodes.size(); ++index) {
        const int depth = plan.nodes[index].depth;
        (depth <= 2 ? upperNodes : depth == 3 ? departmentNodes : groupNodes).push_back(index);
    }

    // Employees: every holder of a position, plus former employees whose contracts ended.
    const int formerEmployees = std::max(3, occupiedPositions / 10);
    // The holders take the first indices and the former employees the rest: with 200 occupied
    // positions, 0 to 199 hold one and 200 to 219 have left. The assignments rely on this when
    // they draw below occupiedPositions.
    const int employeeCount = occupiedPositions + formerEmployees;
    plan.employees.reserve(static_cast<size_t>(employeeCount));
    for (int index = 0; index < employeeCount; ++index)
        plan.employees.push_back(makeEmployee(random, index, today));

    // Staff establishment: occupied positions in employee order, a few vacancies between.
    const int vacancies = std::max(2, occupiedPositions * 6 / 100);
    const int positionCount = occupiedPositions + vacancies;
    std::vector<bool> vacant(static_cast<size_t>(positionCount), false);
    // Counts up when a free slot was hit, so the number of vacancies is exact and duplicates are
    // drawn again. It ends because there are fewer vacancies than positions: 12 among 212 for 200
    // occupied ones.
    for (int placed = 0; placed < vacancies;) {
        const auto slot = static_cast<size_t>(random.below(positionCount));
        if (!vacant[slot]) {
            vacant[slot] = true;
            ++placed;
        }
    }
    // SIZE_MAX marks an employee without a position. Holders get their index in the loop below,
    // former employees keep the mark.
    plan.positionOfEmployee.assign(static_cast<size_t>(employeeCount), SIZE_MAX);
    size_t nextHolder = 0;
    for (int index = 0; index < positionCount; ++index) {
        Position position;
        position.number = 1001 + index;
        // The first position is the general manager's, placed at the root of the tree. The title
        // stays in the draw, so another position may get it as well.
        position.title = index == 0 ? 0 : pickWeightedTitle(random);
        // Of a hundred positions about 3 go to the upper nodes, 17 to departments and 80 to
        // groups. The first position makes this draw too, although its node is fixed.
        const int where = random.below(100);
        position.node = index == 0 ? 0
                        : where < 3 ? random.pick(upperNodes)
                        : where < 20 ? random.pick(departmentNodes)
                                     : random.pick(groupNodes);
        const char* level = titles[position.title].level;
        const bool senior = qstrcmp(level, "01") == 0 || qstrcmp(level, "02") == 0;
        // Drawn for senior positions as well, where it is not used; skipping it for them would
        // shift all later draws. For the rest it gives 55 CAR, 20 PRO, 13 TEM and 12 TOF in a
        // hundred.
        const int typeDraw = random.below(100);
        position.type = senior ? "LNR" : typeDraw < 55 ? "CAR" : typeDraw < 75 ? "PRO" : typeDraw < 88 ? "TEM" : "TOF";
        if (random.percent(10))
            position.observation = QString::fromUtf8(random.pick(observations));
        if (vacant[static_cast<size_t>(index)]) {
            position.state = random.percent(80) ? "VACAN" : "VATEM";
        } else {
            position.holder = nextHolder;
            // The position is added at the end of this pass, so the present size is the index it
            // will have.
            plan.positionOfEmployee[nextHolder] = plan.positions.size();
            // Moves on at occupied positions alone. As exactly that many are not vacant, it ends
            // at occupiedPositions and every holder has one position.
            ++nextHolder;
            position.state = qstrcmp(position.type, "PRO") == 0 ? "PROVI" : "OCUPA";
        }
        plan.positions.push_back(position);
    }

    // Contracts: the current one of every holder, earlier ones of some holders (for other
    // positions, so that the establishment lists each position once), and the ended
    // contracts of the former employees.
    // Numbered within the year they start, as "26-00002": short enough for the contracts
    // report's 12 mm column at its 6 pt, where a longer number would be cut.
    std::map<int, int> contractsOfYear;
    // Counts separately for each starting year within the company, so the second contract begun in
    // 2026 is 26-00002. The planned dates reach back about 33 years at most, so two digits do not
    // bring two different years together.
    auto contractNumber = [&](const QDate& starts) {
        return QStringLiteral("%1-%2")
            .arg(starts.year() % 100, 2, 10, QLatin1Char('0'))
            .arg(++contractsOfYear[starts.year()], 5, 10, QLatin1Char('0'));
    };
    // Draws a position other than the excluded one; on a hit it takes the next, and after the last
    // the first. For a former employee the excluded value is SIZE_MAX, which no position matches,
    // so any of them may come up.
    auto otherPosition = [&](size_t excluded) {
        size_t candidate = static_cast<size_t>(random.below(positionCount));
        if (candidate == excluded)
            candidate = (candidate + 1) % static_cast<size_t>(positionCount);
        return candidate;
    };
    plan.currentContract.assign(static_cast<size_t>(employeeCount), SIZE_MAX);
    for (size_t employee = 0; employee < plan.employees.size(); ++employee) {
        const size_t positionIndex = plan.positionOfEmployee[employee];
        const bool holder = positionIndex != SIZE_MAX;
        // A quarter of the holders have one earlier contract, and every former employee has
        // exactly one. A higher number would need dates of its own for each, since the loop below
        // ends them all on the same day.
        const int earlier = holder ? (random.percent(25) ? 1 : 0) : 1;
        QDate earlierEnd;
        Contract current{};
        if (holder) {
            const Position& position = plan.positions[positionIndex];
            current.employee = employee;
            current.title = position.title;
            // Copied now, before the assignments set some positions to ENCAR, so the contract
            // keeps the state the position had at this point.
            current.state = position.state;
            current.costCentre = plan.nodes[position.node].costCentre;
            current.node = position.node;
            current.position = position.number;
            current.salary = salaryFor(random, position.title);
            current.unionMember = random.percent(18);
            current.active = true;
            planCurrentContractDates(random, today, month, current);
            // The earlier contract ends at least one day before the current one starts, which is
            // why the current dates are planned first although that contract is added last.
            earlierEnd = current.starts.addDays(-random.between(1, 400));
        } else {
            earlierEnd = today.addDays(-random.between(40, 3000));
        }
        for (int index = 0; index < earlier; ++index) {
            Contract past{};
            past.employee = employee;
            const size_t pastPosition = otherPosition(positionIndex);
            past.title = plan.positions[pastPosition].title;
            past.state = "OCUPA";
            past.node = plan.positions[pastPosition].node;
            past.costCentre = plan.nodes[past.node].costCentre;
            past.position = plan.positions[pastPosition].number;
            past.type = random.percent(60) ? 'F' : 'I';
            past.expires = earlierEnd;
            past.starts = earlierEnd.addDays(-random.between(180, 2500));
            past.signedOn = past.starts.addDays(-random.between(1, 15));
            // Pays 85 in a hundred of a drawn salary, rounded to whole thousands again: 1,301,000
            // becomes 1,105,850 and is stored as 1,106,000.
            past.salary = std::round(salaryFor(random, past.title) * 0.85 / 1000.0) * 1000.0;
            past.unionMember = random.percent(15);
            past.active = false;
            // A fixed term simply ran out. Both types carry an end date here, since the contract
            // is over.
            past.leavingReason = past.type == 'F' ? "TERMI" : random.pick(leavingReasons).code;
            past.number = contractNumber(past.starts);
            plan.contracts.push_back(past);
        }
        if (holder) {
            current.number = contractNumber(current.starts);
            // Recorded before the push, when the size is still the index the contract is about to
            // take. The earlier contract, if any, is already in the list and has taken its number.
            plan.currentContract[employee] = plan.contracts.size();
            plan.contracts.push_back(current);
        }
    }

    // Acting assignments, every type at least once: an employee takes over, under the
    // current contract, the position or the duties of another holder for a while.
    const int assignmentCount = std::max(static_cast<int>(assignmentTypes.size()) + 4, occupiedPositions * 4 / 100);
    // Numbers the assignments of each contract from 1, so two assignments under the same contract
    // get 1 and 2.
    std::map<size_t, int> sequencePerContract;
    std::set<size_t> replacedSoFar;
    // The set tells whether an employee is already in, and the list allows drawing one by index;
    // it holds each replaced employee once, in the order first chosen.
    std::vector<size_t> replacedList;
    for (int index = 0; index < assignmentCount; ++index) {
        Assignment assignment{};
        // The first eight assignments go through the eight types one by one, later ones draw.
        // There are at least twelve assignments, so each type occurs in every company.
        assignment.type = index < static_cast<int>(assignmentTypes.size())
                              ? assignmentTypes[static_cast<size_t>(index)]
                              : assignmentTypes[static_cast<size_t>(random.below(static_cast<int>(assignmentTypes.size())))];
        // Some employees are replaced more than once, in different periods.
        if (!replacedList.empty() && random.percent(12))
            assignment.replaced = random.pick(replacedList);
        else
            assignment.replaced = static_cast<size_t>(random.below(occupiedPositions));
        if (replacedSoFar.insert(assignment.replaced).second)
            replacedList.push_back(assignment.replaced);
        const int monthLength = static_cast<int>(month.first.daysTo(month.last)) + 1;
        // The first five assignments take the five cases in turn, so each occurs at least once;
        // after that each case comes up a fifth of the time.
        const int when = index < 5 ? index : random.below(100) % 5;
        switch (when) {
        case 0: // starts within the month
            assignment.starts = month.first.addDays(random.below(monthLength));
            assignment.ends = assignment.starts.addDays(random.between(30, 180));
            break;
        case 1: // ends within the month
            assignment.ends = month.first.addDays(random.below(monthLength));
            assignment.starts = assignment.ends.addDays(-random.between(30, 180));
            break;
        case 2: // covers the month
            assignment.starts = month.first.addDays(-random.between(1, 120));
            assignment.ends = month.last.addDays(random.between(1, 120));
            break;
        case 3: // finished before the month
            assignment.ends = month.first.addDays(-random.between(1, 400));
            assignment.starts = assignment.ends.addDays(-random.between(15, 180));
            break;
        default: // planned after the month
            assignment.starts = month.last.addDays(random.between(1, 60));
            assignment.ends = assignment.starts.addDays(random.between(30, 120));
            break;
        }
        // The acting employee works under a contract that had started by then; a few draws
        // find one, and the replaced employee never acts for himself.
        for (int attempt = 0; attempt < 12; ++attempt) {
            assignment.acting = static_cast<size_t>(random.below(occupiedPositions));
            if (assignment.acting != assignment.replaced
                && plan.contracts[plan.currentContract[assignment.acting]].starts <= assignment.starts)
                break;
        }
        // If the last of the twelve draws still hit the replaced employee, the next holder acts
        // instead, and the first one after the last: of 200 holders, 0 stands in for 199. This
        // needs at least two holders.
        if (assignment.acting == assignment.replaced)
            assignment.acting = (assignment.replaced + 1) % static_cast<size_t>(occupiedPositions);
        assignment.contract = plan.currentContract[assignment.acting];
        assignment.sequence = ++sequencePerContract[assignment.contract];
        assignment.replacedPosition = plan.positionOfEmployee[assignment.replaced];
        // For these three types the acting employee stays in his own position; for the other five
        // he moves to that of the replaced one. The replaced position is recorded in both cases.
        const bool ownPosition = assignment.type == 'F' || assignment.type == 'A' || assignment.type == 'S';
        assignment.position = ownPosition ? plan.positionOfEmployee[assignment.acting] : assignment.replacedPosition;

        // The replaced holder's position names the employee who stands in today.
        if (assignment.starts <= today && today <= assignment.ends) {
            // Assignments beginning or ending on the reference date count as running. When two of
            // them cover the same position that day, the later one in the plan leaves its employee
            // here.
            Position& replacedPosition = plan.positions[assignment.replacedPosition];
            replacedPosition.temporaryReplacement = plan.employees[assignment.acting].id;
            replacedPosition.state = "ENCAR";
        }
        plan.assignments.push_back(assignment);
    }
    return plan;
}

// ---------------------------------------------------------------------------------------
// Writing

struct Writer {
    sqlite3* database;
    // Kept by reference, so the options must live as long as the writer.
    const DemoDataOptions& options;
    // Adds up over all companies while the positions are written, and ends in the summary.
    std::int64_t occupiedPositions = 0;

    // Writes the companies and, for each of them, its own copy of every catalogue, since these
    // tables carry the company code. The statements are prepared once before the loop and reused
    // for all rows.
    void companiesAndLookups()
    {
        Statement company(database, "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO) "
                                    "VALUES (?, ?, ?, ?, ?, ?)");
        Statement level(database, "INSERT INTO AC_NIVEL (COD_EMPR, COD_NIVE, NOM_NIVE) VALUES (?, ?, ?)");
        Statement state(database, "INSERT INTO NM_ESCAR (COD_EMPR, COD_ESCA, NOM_ESCA) VALUES (?, ?, ?)");
        Statement type(database, "INSERT INTO AC_TIPCA (COD_EMPR, TIP_CARG, NOM_TIPC) VALUES (?, ?, ?)");
        Statement reason(database, "INSERT INTO NM_MDEJA (COD_EMPR, COD_MDEJ, NOM_MDEJ) VALUES (?, ?, ?)");
        Statement title(database, "INSERT INTO BI_CARGO (COD_EMPR, COD_CARG, NOM_CARG, COD_NIVE) VALUES (?, ?, ?, ?)");
        Statement centre(database, "INSERT INTO GN_CCOST (COD_EMPR, COD_CCOS, NOM_CCOS) VALUES (?, ?, ?)");
        for (const Company& each : companies) {
            company.run(each.code, each.shortName, each.name, each.taxNumber, each.country, drawCompanyLogo(each.emblem, each.colour));
            for (const CodeName& row : levels)
                level.run(each.code, row.code, row.name);
            for (const CodeName& row : positionStates)
                state.run(each.code, row.code, row.name);
            for (const CodeName& row : positionTypes)
                type.run(each.code, row.code, row.name);
            for (const CodeName& row : leavingReasons)
                reason.run(each.code, row.code, row.name);
            for (size_t index = 0; index < titles.size(); ++index)
                title.run(each.code, titleCode(index), titles[index].name, titles[index].level);
            for (size_t index = 0; index < costCentres.size(); ++index)
                centre.run(each.code, costCentreCode(static_cast<int>(index)), costCentres[index]);
        }
    }

    // Expects one hash per demo user, in the order of demoUsers, because they are paired by index
    // without a check of the length.
    void users(const std::vector<QString>& hashes)
    {
        Statement user(database, "INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, USU_MBOX, PAS_MBOX) VALUES (?, ?, ?, NULL)");
        Statement login(database, "INSERT INTO SV_USUAR (COD_USUA, HAS_CRED, PER_USUA, BLO_USUA, MEN_BLOQ, FEC_CRED) "
                                  "VALUES (?, ?, ?, ?, ?, ?)");
        Statement allowed(database, "INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES (?, ?)");
        const QString setOn = dateTimeText(options.referenceDate, QTime(7, 30));
        for (size_t index = 0; index < demoUsers().size(); ++index) {
            const DemoUser& each = demoUsers()[index];
            user.run(each.code, each.name, QString::fromLatin1(each.code).toLower() + QStringLiteral("@demo.example"));
            // The block flag and its message come from the same pointer, so they agree: a null
            // message gives N and NULL, any other gives S and the text.
            login.run(each.code, hashes[index], each.permissions, each.blockedMessage ? "S" : "N",
                      each.blockedMessage ? std::optional<QString>(QString::fromUtf8(each.blockedMessage)) : std::nullopt,
                      setOn);
            for (int companyCode : each.companies)
                allowed.run(each.code, companyCode);
        }
        // Values are stored as text, the numeric ones too.
        Statement setting(database, "INSERT INTO SV_PARAM (NOM_PARA, VAL_PARA, DES_PARA) VALUES (?, ?, ?)");
        setting.run("FORMATO_FECHA", "dd/mm/yyyy", "Formato corto de fecha de la sesión");
        setting.run("HILOS", "4", "Hilos de trabajo permitidos a cada formulario");
        setting.run("TRAZA", "N", "Modo de traza (S/N)");
        setting.run("DATO_LOGIN12", "0", "Dato numérico devuelto al iniciar sesión");
        setting.run("EXIGE_LANZAMIENTO", "N", "Aceptar la sesión solo si el módulo fue lanzado por el menú (S/N)");
    }

    void digiflagsAndCounters()
    {
        Statement flag(database, "INSERT INTO GN_DIGIF (COD_VARI, EMP_VARI, PAI_VARI, DES_VARI, VAL_VARI) VALUES (?, ?, ?, ?, ?)");
        for (const Digiflag& each : digiflags)
            flag.run(each.code, 0, 0, each.description, each.value);
        for (const DigiflagOverride& each : digiflagOverrides) {
            // Finds the general row of the same code to copy its description; the result is used
            // without a test for the end of the list.
            const auto general = std::find_if(digiflags.begin(), digiflags.end(),
                                              [&](const Digiflag& row) { return qstrcmp(row.code, each.code) == 0; });
            flag.run(each.code, each.company, each.country, general->description, each.value);
        }
        Statement program(database, "INSERT INTO GN_DDIGI (COD_PROG, COD_VARI) VALUES (?, ?)");
        for (const ProgramDigiflags& each : programDigiflags)
            for (const char* code : each.codes)
                program.run(each.program, code);

        Statement document(database, "INSERT INTO GN_DOCUM (COD_EMPR, COD_DOCU, NOM_DOCU, CON_LINE, COD_CONS) VALUES (?, ?, ?, ?, ?)");
        Statement counter(database, "INSERT INTO GN_CONSE (COD_EMPR, COD_CONS, NOM_CONS, PER_CONS, NUM_CONS) VALUES (?, ?, ?, ?, ?)");
        Statement period(database, "INSERT INTO GN_PERCO (COD_EMPR, COD_CONS, ANO_PERI, MES_PERI, NUM_CONS, MAX_CONS) "
                                   "VALUES (?, ?, ?, ?, ?, ?)");
        const int year = options.referenceDate.year();
        const int month = options.referenceDate.month();
        for (const Company& each : companies) {
            document.run(each.code, 1, "Certificado laboral", "S", 1);
            document.run(each.code, 2, "Acta de posesión", "S", 2);
            document.run(each.code, 3, "Resolución de encargo", "S", 3);
            // The document without a counter gets NULL in place of a counter number; the three
            // others name the counters 1 to 3 written below.
            document.run(each.code, 4, "Memorando interno", "N", Null{});
            counter.run(each.code, 1, "Certificados", "P", 1200 + 37 * each.code);
            counter.run(each.code, 2, "Actas por año", "A", 0);
            counter.run(each.code, 3, "Resoluciones por mes", "M", 0);
            // The yearly counter uses month 0, with one row for the previous year and one for the
            // current. In March the current one of company 2 stands at 15 * 3 + 2 = 47.
            period.run(each.code, 2, year - 1, 0, 412, 9999);
            period.run(each.code, 2, year, 0, 15 * month + each.code, 9999);
            for (int periodMonth = 1; periodMonth <= month; ++periodMonth) {
                // The month before the reference month used up its numbers.
                const bool exhausted = periodMonth == month - 1;
                period.run(each.code, 3, year, periodMonth, exhausted ? 120 : 3 * periodMonth + each.code, 120);
            }
        }
    }

    // Writes one plan, turning its indices into the codes, ids and numbers of the tables. The plan
    // has to be complete: positions are stored with the state and the replacement that the
    // assignments gave them.
    void company(const Company& each, const CompanyPlan& plan)
    {
        Statement level(database, "INSERT INTO GN_NIVEL (COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE, IDE_NIVE, COD_NIVE, NOM_NIVE) "
                                  "VALUES (?, 1, 1, ?, 1, ?, ?)");
        Statement node(database, "INSERT INTO GN_ANIVE (COD_EMPR, COD_ARBO, IDE_ARBO, RMT_ANIV, NUM_NIVE, IDE_NIVE, COD_NIVE, RMT_PADR) "
                                 "VALUES (?, 1, 1, ?, ?, 1, ?, ?)");
        // Each node makes two rows: one names its code, the other places it in the tree. The
        // parent is NULL for the root, and parents precede their children because the plan added
        // them in that order.
        for (const Node& row : plan.nodes) {
            level.run(each.code, row.depth, row.code, row.name);
            node.run(each.code, row.sequence, row.depth, row.code, row.parent);
        }

        Statement employee(database, "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, SEX_EMPL, FEC_NACI) "
                                     "VALUES (?, ?, ?, ?, ?, ?)");
        for (const Employee& row : plan.employees)
            employee.run(each.code, row.id, row.firstName, row.lastName, QString(QLatin1Char(row.sex)), dateText(row.birth));

        Statement position(database, "INSERT INTO AC_PLANT (COD_EMPR, RMT_PLAN, COD_EMPL, COD_CARG, COD_ESCA, TIP_CARG, COD_CCOS, "
                                     "COD_ARBO, IDE_ARBO, RMT_NIVE, FUN_CARG, OBS_ERVA, COD_RTEM) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, 1, 1, ?, ?, ?, ?)");
        for (const Position& row : plan.positions) {
            const Node& where = plan.nodes[row.node];
            // Stays empty for a vacant position, which stores NULL as its employee.
            std::optional<double> holder;
            if (row.holder) {
                holder = plan.employees[*row.holder].id;
                ++occupiedPositions;
            }
            // The cost centre is that of the node and the duties are those of the title; a
            // position has neither of its own.
            position.run(each.code, row.number, holder, titleCode(row.title), row.state, row.type,
                         costCentreCode(where.costCentre), where.sequence, titles[row.title].duties,
                         row.observation.isEmpty() ? std::nullopt : std::optional<QString>(row.observation),
                         row.temporaryReplacement);
        }

        Statement contract(database, "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, TIP_CONT, COD_CARG, COD_ESCA, COD_CCOS, "
                                     "COD_MDEJ, FEC_CONT, FEC_INGR, FEC_VENC, COD_ARBO, IDE_ARBO, RMT_NIVE, RMT_PLAN, SUE_BASI, "
                                     "IND_SIND, IND_ACTI) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, ?, ?, ?, ?, ?)");
        for (const Contract& row : plan.contracts) {
            contract.run(each.code, plan.employees[row.employee].id, row.number, QString(QLatin1Char(row.type)),
                         titleCode(row.title), row.state, costCentreCode(row.costCentre), row.leavingReason,
                         dateTimeText(row.signedOn), dateTimeText(row.starts),
                         row.expires ? std::optional<QString>(dateTimeText(*row.expires)) : std::nullopt,
                         plan.nodes[row.node].sequence, row.position, row.salary, row.unionMember ? "S" : "N",
                         row.active ? "A" : "I");
        }

        Statement assignment(database, "INSERT INTO nm_encar (COD_EMPR, COD_EMPL, NRO_CONT, SEC_ENCA, TIP_ENCA, RMT_PLAN, COD_CARG, "
                                       "COD_ESCA, COD_EMRE, COD_CARR, RMT_PLAR, FEC_INIC, FEC_FINA, IND_ESTA, SUE_BASI, SUE_BASR) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, 'ENCAR', ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const Assignment& row : plan.assignments) {
            const Contract& actingContract = plan.contracts[row.contract];
            // The salary of the replaced employee comes from his current contract. That index is
            // valid because replaced employees are drawn among the holders.
            const Contract& replacedContract = plan.contracts[plan.currentContract[row.replaced]];
            const Position& taken = plan.positions[row.position];
            const Position& replacedPosition = plan.positions[row.replacedPosition];
            // T is written when the assignment ended before the reference date. One ending on that
            // very day is still A, and so is one that has yet to begin.
            assignment.run(each.code, plan.employees[row.acting].id, actingContract.number, row.sequence,
                           QString(QLatin1Char(row.type)), taken.number, titleCode(taken.title),
                           plan.employees[row.replaced].id, titleCode(replacedPosition.title), replacedPosition.number,
                           dateTimeText(row.starts), dateTimeText(row.ends),
                           row.ends < options.referenceDate ? "T" : "A", actingContract.salary, replacedContract.salary);
        }
    }

    // Writes notes for two forms, some of them about an employee. It must receive the plan of
    // company 1, since the statement that links note and employee has that company fixed.
    void notes(const CompanyPlan& demoCompany)
    {
        // A stream of its own, away from the company codes, so that the notes do not repeat the
        // draws of a company.
        DemoRandom random(options.seed, 1000);
        Statement note(database,
                       "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, ALE_NOTA, TIP_ALER, FEC_ALER, CUM_ALER, "
                       "TEM_NOTA, PRI_ALER, COR_ALER, USU_NOTA, USU_ALTE, FEC_NOTA, DES_NOT1, DES_NOT2, DES_NOT3, DES_NOT4, "
                       "DES_NOT5, MOS_NOTA, LIT_NOTA, ACT_USUA, ACT_HORA, ACT_ESTA) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'N', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Statement file(database, "INSERT INTO GN_NFILE (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE) "
                                 "VALUES (?, ?, 'A', ?, ?, ?, ?)");
        Statement link(database, "INSERT INTO GN_CONOT (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL) "
                                 "VALUES (?, ?, 'A', ?, ?, 1, ?)");
        const std::vector<const char*> authors = {"DEMO", "MGOMEZ", "JPEREZ", "AUDITOR"};
        // At scale 1 this makes 16 notes for the first form and 5 for the second. Numbers start at
        // 1 in each form, so a note is identified by form and number together.
        const std::vector<std::pair<const char*, int>> forms = {
            {"FrmPsLista", 10 + 6 * options.scale}, {"FrmNmLiqui", 4 + options.scale}};
        for (const auto& [form, count] : forms) {
            for (int number = 1; number <= count; ++number) {
                const char* author = random.pick(authors);
                const char* alternate = random.percent(60) ? author : random.pick(authors);
                const bool generic = random.percent(40);
                // The second form never draws here, because the && stops at the comparison; its
                // notes are not about an employee.
                const bool onEmployee = qstrcmp(form, "FrmPsLista") == 0 && random.percent(45);
                std::optional<double> employee;
                if (onEmployee)
                    employee = demoCompany.employees[static_cast<size_t>(
                                   random.below(static_cast<int>(demoCompany.employees.size())))].id;
                // Converted to an integer first: QString::number on a double keeps six significant
                // digits and would turn an eight-digit id into exponent notation.
                const QString employeeText = employee ? QString::number(static_cast<std::int64_t>(*employee)) : QString();
                const bool alert = random.percent(40);
                const QDate written = options.referenceDate.addDays(-random.between(0, 240));
                const QString writtenAt = dateTimeText(written, QTime(8 + random.below(10), random.below(60), random.below(60)));
                // Filled from the front: with a count of 2 the first two lines have text and the
                // other three are stored as NULL.
                std::array<std::optional<QString>, 5> lines;
                const int lineCount = random.between(0, 5);
                for (int line = 0; line < lineCount; ++line)
                    lines[static_cast<size_t>(line)] = QString::fromUtf8(random.pick(noteLines));
                std::optional<QString> longText;
                if (random.percent(35))
                    longText = QStringLiteral("Seguimiento de %1.\r\nSe acordó revisar el caso en el comité de "
                                              "Talento Humano y dejar constancia en la hoja de vida.")
                                   .arg(employeeText.isEmpty() ? QStringLiteral("la planta") : employeeText);
                // A note about an employee has his id as its topic, the others a topic from the
                // list.
                const QString topic = onEmployee ? employeeText : QString::fromUtf8(random.pick(noteTopics));
                note.run(form, number, onEmployee ? std::optional<QString>(QStringLiteral("COD_EMPL")) : std::nullopt,
                         onEmployee ? std::optional<QString>(employeeText) : std::nullopt, alert ? "S" : "N",
                         generic ? "G" : "U",
                         alert ? std::optional<QString>(dateTimeText(options.referenceDate.addDays(random.between(-20, 60))))
                               : std::nullopt,
                         alert && random.percent(30) ? "S" : "N", topic,
                         alert ? std::optional<QString>(QString::number(random.below(3))) : std::nullopt, author,
                         alternate, writtenAt, lines[0], lines[1], lines[2], lines[3], lines[4], alert ? "S" : "N",
                         longText, author, writtenAt, "A");
                if (random.percent(30)) {
                    const int files = random.between(1, 2);
                    for (int index = 1; index <= files; ++index)
                        file.run(author, writtenAt, form, number,
                                 QStringLiteral("C:\\VARSEL\\Documentos\\%1\\soporte_%2_%3.pdf").arg(form).arg(number).arg(index),
                                 index == 1 ? "Copia del documento firmado" : "Soporte adicional escaneado");
                }
                // The link uses the same form and number as the note, and is written just for
                // notes about an employee.
                if (employee)
                    link.run(author, writtenAt, form, number, *employee);
            }
        }
    }
};

// Lists every table with its number of rows, in the order of their entries in SQLite's schema
// table. The names are collected first and then counted one by one.
std::vector<std::pair<QString, std::int64_t>> countRows(sqlite3* database)
{
    auto query = [database](const QByteArray& sql, auto&& onRow) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw platform::EDatabaseError(QString::fromUtf8(sqlite3_errmsg(database)));
        while (sqlite3_step(statement) == SQLITE_ROW)
            onRow(statement);
        // onRow has already copied what it needs; text pointers of a column are valid until the
        // next step or this call.
        sqlite3_finalize(statement);
    };
    std::vector<QString> tables;
    // The filter leaves out SQLite's own tables, such as the statistics table that ANALYZE has
    // created by the time this runs.
    query("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid",
          [&](sqlite3_stmt* row) {
              tables.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0))));
          });
    std::vector<std::pair<QString, std::int64_t>> counts;
    // A table name cannot be bound as a parameter, so it is put into the text in double quotes, as
    // an identifier.
    for (const QString& table : tables)
        query(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table).toUtf8(),
              [&](sqlite3_stmt* row) { counts.emplace_back(table, sqlite3_column_int64(row, 0)); });
    return counts;
}

} // namespace

QStringList demoUserCodes()
{
    QStringList codes;
    for (const DemoUser& user : demoUsers())
        codes.append(QString::fromLatin1(user.code));
    return codes;
}

// Runs in a fixed order: check, hash, write in one transaction, commit, gather statistics, count.
// A failure before the commit rolls the writing back; a failure after it still throws, but the
// data stay. The connection must not be inside a transaction.
DemoDataSummary generateDemoData(sqlite3* database, const DemoDataOptions& options)
{
    if (options.scale < 1)
        throw platform::EConvertError(QStringLiteral("La escala de los datos de demostración debe ser 1 o mayor."));
    if (!options.referenceDate.isValid())
        throw platform::EConvertError(QStringLiteral("Falta la fecha de referencia de los datos de demostración."));

    // Every credential is checked before any work, and hashed before the transaction
    // starts, so that a missing one leaves the database untouched.
    std::vector<QString> hashes;
    for (const DemoUser& user : demoUsers()) {
        const std::optional<QString> credential = options.credentials.credentialFor(QString::fromLatin1(user.code));
        // An empty credential counts as missing, even when a common one exists, because the user's
        // own entry takes precedence.
        if (!credential || credential->isEmpty())
            throw platform::EConvertError(
                QStringLiteral("Falta la credencial del usuario %1.").arg(QString::fromLatin1(user.code)));
    }
    // Each argon2id hash costs tens of milliseconds and 64 MiB; a few at a time in parallel
    // keep the small demo quick without asking for much memory.
    constexpr size_t hashesAtOnce = 3;
    // The nine users make three batches, and each batch is waited for before the next starts, so
    // no more than three hashes are in memory at once.
    for (size_t first = 0; first < demoUsers().size(); first += hashesAtOnce) {
        std::vector<std::future<QString>> batch;
        for (size_t index = first; index < std::min(first + hashesAtOnce, demoUsers().size()); ++index) {
            const QString credential = *options.credentials.credentialFor(QString::fromLatin1(demoUsers()[index].code));
            batch.push_back(std::async(std::launch::async, [credential] { return auth::hashCredential(credential); }));
        }
        // Collected in the order of the users and not in that of finishing, since Writer::users
        // pairs them by index. An exception from a hash is raised again here, before the
        // transaction has begun.
        for (std::future<QString>& hash : batch)
            hashes.push_back(hash.get());
    }

    TransactionGuard transaction(database);
    // Inside the transaction as well, because SQLite also undoes the creation of tables in a
    // rollback.
    applySchema(database);
    Writer writer{database, options};
    writer.companiesAndLookups();
    writer.users(hashes);
    writer.digiflagsAndCounters();

    const int totalPositions = 500 * options.scale;
    std::optional<CompanyPlan> demoCompany;
    for (const Company& company : companies) {
        CompanyPlan plan = planCompany(company, totalPositions * company.sharePercent / 100, options.scale,
                                       options.seed, options.referenceDate);
        writer.company(company, plan);
        // Keeps the plan of the first company for the notes. It is moved after it has been
        // written, and plan is not used again in this turn of the loop.
        if (!demoCompany)
            demoCompany = std::move(plan);
    }
    writer.notes(*demoCompany);
    transaction.commit();
    // Statistics for the planner: the reports join seven tables.
    execute(database, "ANALYZE");

    DemoDataSummary summary;
    // Counted after the commit and ANALYZE, from the database itself and not from the plans.
    summary.rowsPerTable = countRows(database);
    summary.occupiedPositions = writer.occupiedPositions;
    return summary;
}

} // namespace server::schema
