/*
 * Fills databases with demonstration or benchmark rows. Rows go through TRowInserter, which
 * prepares one INSERT per table from the schema's column list, and each of the two generators
 * works inside a single TDemoTransaction, so a failure leaves none of its rows. Employees,
 * contracts and records are computed from counters rather than at random, so their values repeat
 * from run to run. The functions that create a database build the schema first, because the
 * inserters prepare against existing tables.
 */
#include "DemoData.h"

#include "Exceptions.h"
#include "Schema.h"
#include "SqlErrors.h"
#include "TConnectionSettings.h"
#include "TNewSqliteFile.h"
#include "TPasswordHash.h"
#include "TPostgresSecurity.h"
#include "TSqlConnection.h"
#include "TValueCodec.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSqlQuery>

namespace {

// Inserts rows into one table with one prepared statement, values in the table's column order.
class TRowInserter {
public:
    // `tableName` must be a table that FindTable knows, as the result is dereferenced directly.
    // The table must also exist in the database already, since the statement is prepared here.
    TRowInserter(QSqlDatabase &db, const QString &tableName) : m_table(*FindTable(tableName)), m_query(db)
    {
        const TSqlDialect dialect = DialectOf(db);
        QStringList names;
        QStringList marks;
        // Names and marks grow together, so three columns give three names and "?,?,?". Insert
        // relies on this same order when it binds by position.
        for (const TColumnSpec &column : m_table.columns) {
            names << QuoteIdentifier(dialect, column.name);
            marks << QStringLiteral("?");
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(QuoteIdentifier(dialect, m_table.name), names.join(QLatin1Char(',')),
                                     marks.join(QLatin1Char(',')));
        if (!m_query.prepare(sql))
            ThrowSqlError(m_query.lastError(), QStringLiteral("preparar los datos de demostración"));
    }

    // `values` by column name (case-insensitive); missing columns are NULL.
    void Insert(const QVariantHash &values)
    {
        // Binds every column on every call, so no value of the previous row stays in the reused
        // statement. Keys must be written in upper case: the column's name is converted for the
        // lookup, the keys are not. A key that matches no column is ignored without an error.
        for (int i = 0; i < m_table.columns.size(); ++i) {
            const TColumnSpec &column = m_table.columns[i];
            m_query.bindValue(i,
                              TValueCodec::ToDatabase(values.value(column.name.toUpper()), column.type, column.name));
        }
        if (!m_query.exec())
            ThrowSqlError(m_query.lastError(), QStringLiteral("insertar en %1").arg(m_table.name));
    }

private:
    // Refers to the schema's own table description, which must outlive the inserter.
    const TTableSpec &m_table;
    QSqlQuery m_query;
};

// Rolls back on destruction unless Commit succeeded. Declared before the inserters in both
// generators, it is destroyed after them, so their statements are gone by the time of a rollback.
class TDemoTransaction {
public:
    explicit TDemoTransaction(QSqlDatabase &db) : m_db(db)
    {
        // Throwing from the constructor means that the destructor does not run, so a transaction
        // that never began is not rolled back.
        if (!m_db.transaction())
            ThrowSqlError(m_db.lastError(), QStringLiteral("iniciar la transacción"));
    }
    ~TDemoTransaction()
    {
        if (!m_done)
            m_db.rollback();
    }
    void Commit()
    {
        if (!m_db.commit())
            ThrowSqlError(m_db.lastError(), QStringLiteral("confirmar la transacción"));
        // Set only after the commit worked; a failed commit still leads to the rollback.
        m_done = true;
    }

private:
    QSqlDatabase &m_db;
    bool m_done = false;
};

// Draws a company logo of 160 by 80 pixels and returns it as PNG bytes: a rounded plate in `main`,
// a disc in `accent` and two white bars.
QByteArray Logo(const QColor &main, const QColor &accent)
{
    QImage image(160, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(main);
        painter.drawRoundedRect(QRectF(4, 4, 152, 72), 12, 12);
        painter.setBrush(accent);
        painter.drawEllipse(QRectF(16, 14, 52, 52));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(80, 24, 64, 8));
        painter.drawRect(QRectF(80, 44, 48, 8));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Thirty names, paired by index with the thirty of Surnames. The demo employees use indexes 0 to
// 29 without a range check, so neither list may become shorter.
const QStringList &GivenNames()
{
    static const QStringList names = {
        QStringLiteral("Carlos Andrés"),    QStringLiteral("María Fernanda"), QStringLiteral("José Luis"),
        QStringLiteral("Ana Lucía"),        QStringLiteral("Juan Pablo"),     QStringLiteral("Luisa Fernanda"),
        QStringLiteral("Diego Alejandro"),  QStringLiteral("Paola Andrea"),   QStringLiteral("Andrés Felipe"),
        QStringLiteral("Claudia Patricia"), QStringLiteral("Jorge Enrique"),  QStringLiteral("Sandra Milena"),
        QStringLiteral("Luis Eduardo"),     QStringLiteral("Diana Carolina"), QStringLiteral("Ricardo"),
        QStringLiteral("Natalia"),          QStringLiteral("Camilo"),         QStringLiteral("Valentina"),
        QStringLiteral("Fernando"),         QStringLiteral("Gloria Inés"),    QStringLiteral("Hernán"),
        QStringLiteral("Beatriz"),          QStringLiteral("Óscar Iván"),     QStringLiteral("Marcela"),
        QStringLiteral("Mauricio"),         QStringLiteral("Liliana"),        QStringLiteral("Santiago"),
        QStringLiteral("Adriana"),          QStringLiteral("Germán"),         QStringLiteral("Ximena")};
    return names;
}

const QStringList &Surnames()
{
    static const QStringList names = {
        QStringLiteral("Gómez Restrepo"),   QStringLiteral("Rodríguez Pérez"),  QStringLiteral("Martínez López"),
        QStringLiteral("García Ramírez"),   QStringLiteral("Hernández Castro"), QStringLiteral("López Duarte"),
        QStringLiteral("González Ríos"),    QStringLiteral("Sánchez Ortiz"),    QStringLiteral("Ramírez Vargas"),
        QStringLiteral("Torres Muñoz"),     QStringLiteral("Díaz Rojas"),       QStringLiteral("Moreno Jiménez"),
        QStringLiteral("Álvarez Quintero"), QStringLiteral("Romero Salazar"),   QStringLiteral("Suárez Cárdenas"),
        QStringLiteral("Castaño Mejía"),    QStringLiteral("Ospina Valencia"),  QStringLiteral("Zapata Giraldo"),
        QStringLiteral("Arango Betancur"),  QStringLiteral("Cifuentes Peña"),   QStringLiteral("Londoño Arias"),
        QStringLiteral("Patiño Serna"),     QStringLiteral("Osorio Franco"),    QStringLiteral("Ruiz Acosta"),
        QStringLiteral("Montoya Lozano"),   QStringLiteral("Herrera Pineda"),   QStringLiteral("Cardona Ibáñez"),
        QStringLiteral("Vélez Ochoa"),      QStringLiteral("Correa Cano"),      QStringLiteral("Bermúdez Toro")};
    return names;
}

// Company 2, employee index 2 and sequence 1 give "C02-0002-1". The widths are minimums, so longer
// numbers are not cut.
QString ContractNumber(int company, int employeeIndex, int sequence)
{
    return QStringLiteral("C%1-%2-%3")
        .arg(company, 2, 10, QLatin1Char('0'))
        .arg(employeeIndex, 4, 10, QLatin1Char('0'))
        .arg(sequence);
}

// The amounts of a record of benefit type `type`, the other groups at zero.
void FillAmounts(QVariantHash &row, QChar type, int seed)
{
    static const char *counts[] = {"CMS_EMPL", "CMS_FAMI", "CMS_CTOT", "DES_PAGA", "ALM_PAGA", "COM_PAGA", "DES_DESC",
                                   "ALM_DESC", "COM_DESC", "DES_CTOT", "ALM_CTOT", "COM_CTOT", "JOR_CANT"};
    static const char *money[] = {"CMS_VALR", "CMS_TOTA", "DES_VALR", "ALM_VALR",
                                  "COM_VALR", "TIQ_TOTA", "JOR_VALR", "JOR_TOTA"};
    // Zeros come first, so amounts outside the record's own group are stored as 0 and not as NULL;
    // the branches below then overwrite their group.
    for (const char *name : counts)
        row.insert(QString::fromLatin1(name), 0);
    for (const char *name : money)
        row.insert(QString::fromLatin1(name), 0.0);
    // Between 1 and 5 for a `seed` of zero or more.
    const int n = 1 + seed % 5;
    if (type == QLatin1Char('C') || type == QLatin1Char('H')) {
        const double value = type == QLatin1Char('C') ? 15250.5 : 18000.0;
        // The total count is the employee's plus the family's, and the total value is that count
        // times the unit value. Seed 7 with type H gives n = 3, counts 3, 4 and 7, and 18000 * 7 =
        // 126000.
        row.insert(QStringLiteral("CMS_EMPL"), n);
        row.insert(QStringLiteral("CMS_FAMI"), n + 1);
        row.insert(QStringLiteral("CMS_CTOT"), 2 * n + 1);
        row.insert(QStringLiteral("CMS_VALR"), value);
        row.insert(QStringLiteral("CMS_TOTA"), value * (2 * n + 1));
    } else if (type == QLatin1Char('B')) {
        // In each ration, paid equals total minus discounted. Seed 1 gives n = 2 and 12 entitled:
        // 12 - 1 = 11 breakfasts, 12 - 2 = 10 lunches and 10 - 0 = 10 of the third kind.
        const int entitled = 10 + n;
        const double des = 4500.0, alm = 11200.0, com = 9300.0;
        row.insert(QStringLiteral("DES_CTOT"), entitled);
        row.insert(QStringLiteral("ALM_CTOT"), entitled);
        row.insert(QStringLiteral("COM_CTOT"), entitled - 2);
        row.insert(QStringLiteral("DES_DESC"), 1);
        row.insert(QStringLiteral("ALM_DESC"), n % 3);
        row.insert(QStringLiteral("COM_DESC"), 0);
        row.insert(QStringLiteral("DES_PAGA"), entitled - 1);
        row.insert(QStringLiteral("ALM_PAGA"), entitled - n % 3);
        row.insert(QStringLiteral("COM_PAGA"), entitled - 2);
        row.insert(QStringLiteral("DES_VALR"), des);
        row.insert(QStringLiteral("ALM_VALR"), alm);
        row.insert(QStringLiteral("COM_VALR"), com);
        // The voucher total is the plain sum of the three ration values, as the record rules compute it.
        row.insert(QStringLiteral("TIQ_TOTA"), des + alm + com);
        row.insert(QStringLiteral("DES_OBSE"), QStringLiteral("Desayuno en planta"));
        row.insert(QStringLiteral("ALM_OBSE"), QStringLiteral("Almuerzo en comedor"));
    } else {
        // Reached by J, and by any other letter too. Seed 2 gives n = 3, so 5 units of 8000 make
        // 40000.
        row.insert(QStringLiteral("JOR_CANT"), n + 2);
        row.insert(QStringLiteral("JOR_VALR"), 8000.0);
        row.insert(QStringLiteral("JOR_TOTA"), 8000.0 * (n + 2));
    }
}

// Builds a full NM_DLICT row for TRowInserter. Dates are set relative to `recognition`, and `seed`
// varies the amounts and the time of the last change, so equal arguments give equal rows.
QVariantHash Record(int company, double employee, const QString &contract, const QString &internalCode,
                    const QDateTime &recognition, QChar type, QChar state, int seed)
{
    QVariantHash row;
    row.insert(QStringLiteral("ACT_USUA"), QStringLiteral("DEMO"));
    // The next day from 09:00:00 on, at most 3599 seconds later; seed 61 gives 09:01:01.
    row.insert(QStringLiteral("ACT_HORA"), recognition.addDays(1).addSecs(9 * 3600 + seed % 3600));
    row.insert(QStringLiteral("ACT_ESTA"), QStringLiteral("A"));
    row.insert(QStringLiteral("COD_EMPR"), company);
    row.insert(QStringLiteral("COD_EMPL"), employee);
    row.insert(QStringLiteral("NRO_CONT"), contract);
    row.insert(QStringLiteral("FEC_RECO"), recognition);
    row.insert(QStringLiteral("TIP_REGI"), QString(type));
    row.insert(QStringLiteral("FEC_PAGO"), recognition.addDays(15));
    row.insert(QStringLiteral("EST_REGI"), QString(state));
    row.insert(QStringLiteral("COD_INTE"), internalCode);
    // Otherwise the key is left out and the column becomes NULL. Both callers choose the type by
    // the same remainder of 4, so only their C records get this date.
    if (seed % 4 == 0)
        row.insert(QStringLiteral("FEC_NOVE"), recognition.addDays(-3));
    FillAmounts(row, type, seed);
    return row;
}

struct TDemoEmployee {
    int company;
    int code;
    // Index into both GivenNames and Surnames.
    int nameIndex;
    QString states; // one contract per state letter
};

QList<TDemoEmployee> DemoEmployees()
{
    QList<TDemoEmployee> employees;
    // Ten patterns used twice over the twenty employees of company 1, so employees 0 and 10 both
    // get an A contract and an R one. Those whose only letter is X or T end up without records.
    static const char *patterns[] = {"AR", "R", "I", "X", "A", "AI", "T", "A", "A", "A"};
    for (int i = 0; i < 20; ++i)
        employees.append({1, DemoCodes::kEmployeeActiveAndRetired + i, i, QString::fromLatin1(patterns[i % 10])});
    // The same people (same codes) work for company 2 as well.
    employees.append({2, DemoCodes::kEmployeeInTwoCompanies, 4, QStringLiteral("A")});
    // The offset and the name index are both 14, as in the loop above, so that the code has the
    // same name in both companies.
    employees.append({2, DemoCodes::kEmployeeActiveAndRetired + 14, 14, QStringLiteral("R")});
    for (int i = 0; i < 6; ++i)
        employees.append({2, 10020000 + i, 20 + i, i == 2 ? QStringLiteral("AR") : QStringLiteral("A")});
    for (int i = 0; i < 4; ++i)
        employees.append({12, 10120000 + i, 26 + i, i == 3 ? QStringLiteral("I") : QStringLiteral("A")});
    return employees;
}

// A demo user with the companies it may use, inside the demo data's transaction.
void InsertDemoUser(QSqlDatabase &db, const QString &code, const QString &name, const QString &password,
                    const QString &userType, const QList<int> &companies)
{
    // Only the salt, the hash and the iteration count are stored, never the password itself.
    const TPasswordHash::TDigest digest = TPasswordHash::Make(password);
    TRowInserter users(db, QStringLiteral("GN_USUAR"));
    // The first of `companies` also becomes the user's own COD_EMPR, so the list must not be
    // empty.
    users.Insert({{QStringLiteral("COD_USUA"), code},
                  {QStringLiteral("NOM_USUA"), name},
                  {QStringLiteral("SAL_USUA"), QString::fromLatin1(digest.salt.toHex())},
                  {QStringLiteral("HAS_USUA"), QString::fromLatin1(digest.hash.toHex())},
                  {QStringLiteral("ITE_USUA"), digest.iterations},
                  {QStringLiteral("TIP_USUA"), userType},
                  {QStringLiteral("COD_EMPR"), companies.front()}});
    TRowInserter grants(db, QStringLiteral("GN_USEMP"));
    for (int company : companies)
        grants.Insert({{QStringLiteral("COD_USUA"), code}, {QStringLiteral("COD_EMPR"), company}});
}

} // namespace

// Needs a database that already has the schema. It commits by itself, so the caller must not have
// a transaction open on `db`.
void CreateDemoData(QSqlDatabase &db, const QString &demoPassword)
{
    if (demoPassword.isEmpty())
        throw EDatabaseError(QStringLiteral("La clave de los usuarios de demostración no puede estar vacía"));
    TDemoTransaction transaction(db);

    TRowInserter companies(db, QStringLiteral("gn_empre"));
    companies.Insert({{QStringLiteral("COD_EMPR"), 1},
                      {QStringLiteral("NOM_EMPR"), QStringLiteral("Alimentos del Valle S.A.")},
                      {QStringLiteral("NIT_EMPR"), QStringLiteral("890.301.234-5")},
                      {QStringLiteral("BMP_REPO"), Logo(QColor(0x1b, 0x5e, 0x20), QColor(0xff, 0xc1, 0x07))}});
    companies.Insert({{QStringLiteral("COD_EMPR"), 2},
                      {QStringLiteral("NOM_EMPR"), QStringLiteral("Comercializadora Andina Ltda.")},
                      {QStringLiteral("NIT_EMPR"), QStringLiteral("900.456.789-1")},
                      {QStringLiteral("BMP_REPO"), Logo(QColor(0x0d, 0x47, 0xa1), QColor(0xe5, 0x39, 0x35))}});
    companies.Insert({{QStringLiteral("COD_EMPR"), 12},
                      {QStringLiteral("NOM_EMPR"), QStringLiteral("Servicios Integrales del Caribe S.A.S.")},
                      {QStringLiteral("NIT_EMPR"), QStringLiteral("800.987.654-3")},
                      {QStringLiteral("BMP_REPO"), Logo(QColor(0x6a, 0x1b, 0x9a), QColor(0x26, 0xc6, 0xda))}});

    // The three statements stay prepared through the whole loop, and their inserts alternate
    // employee by employee.
    TRowInserter employees(db, QStringLiteral("BI_EMPLE"));
    TRowInserter contracts(db, QStringLiteral("NM_CONTR"));
    TRowInserter records(db, QStringLiteral("NM_DLICT"));
    static const QString types = QStringLiteral("CBJH");
    static const QString states = QStringLiteral("LAEIRDJSFVWX");
    // Runs on across employees instead of starting again for each, which spreads types, states and
    // dates over the whole set. 28 of the 32 employees get two records, so it ends at 56.
    int seed = 0;
    for (const TDemoEmployee &employee : DemoEmployees()) {
        // The last five digits of the code: 10020003 gives "E20003". Company 12's 10120003 gives
        // the same, so the internal code identifies an employee only together with the company.
        const QString internalCode = QStringLiteral("E%1").arg(employee.code % 100000, 5, 10, QLatin1Char('0'));
        employees.Insert({{QStringLiteral("COD_EMPR"), employee.company},
                          {QStringLiteral("COD_EMPL"), double(employee.code)},
                          {QStringLiteral("NOM_EMPL"), GivenNames()[employee.nameIndex]},
                          {QStringLiteral("APE_EMPL"), Surnames()[employee.nameIndex]},
                          {QStringLiteral("COD_INTE"), internalCode}});
        QString recordContract;
        // One contract per state letter, numbered from 1 in the order of the letters.
        for (int k = 0; k < employee.states.size(); ++k) {
            const QChar state = employee.states[k];
            const QString number = ContractNumber(employee.company, employee.code % 10000, k + 1);
            contracts.Insert({{QStringLiteral("COD_EMPR"), employee.company},
                              {QStringLiteral("COD_EMPL"), double(employee.code)},
                              {QStringLiteral("NRO_CONT"), number},
                              {QStringLiteral("IND_ACTI"), QString(state)}});
            if (recordContract.isEmpty() && QStringLiteral("ARI").contains(state))
                recordContract = number;
        }
        if (recordContract.isEmpty())
            continue;
        // Two records per employee with a usable contract, cycling through types and states.
        for (int r = 0; r < 2; ++r, ++seed) {
            // The day stays within 1 to 28, so the date is valid in every month. Seed 5 gives 8
            // June 2024, type B and state D. An employee's two records have neighbouring seeds, so
            // they fall in different months.
            const QDateTime recognition(QDate(2024, 1 + seed % 12, 1 + (seed * 7) % 28), QTime(0, 0));
            records.Insert(Record(employee.company, employee.code, recordContract, internalCode, recognition,
                                  types[seed % types.size()], states[seed % states.size()], seed));
        }
    }

    TRowInserter programs(db, QStringLiteral("GN_PROGR"));
    const QStringList entries = {QStringLiteral("KBiEmple"), QStringLiteral("Hoja de vida del empleado"),
                                 QStringLiteral("BiEmple/KBiEmple.vqmx")};
    // The entries become three rows of the same program, numbered from 1.
    for (int i = 0; i < entries.size(); ++i)
        programs.Insert({{QStringLiteral("NOM_PROG"), QStringLiteral("KBiEmple")},
                         {QStringLiteral("NRO_ENTR"), i + 1},
                         {QStringLiteral("TXT_ENTR"), entries[i]}});

    // Both users get the same password; they differ in type and in their companies, all three here
    // and only company 2 for the next one.
    InsertDemoUser(db, QStringLiteral("DEMO"), QStringLiteral("Usuario de demostración"), demoPassword,
                   QStringLiteral("A"), {1, 2, 12});
    InsertDemoUser(db, QStringLiteral("CONSULTA"), QStringLiteral("Usuario de consulta"), demoPassword,
                   QStringLiteral("C"), {2});
    // Nothing above is kept unless this is reached.
    transaction.Commit();
}

void CreateEmptyDatabase(const QString &sqliteFile)
{
    TNewSqliteFile file(sqliteFile);
    // Commit comes last, so it is not reached when creating the schema throws.
    CreateSchema(file.Database());
    file.Commit();
}

void CreateDemoDatabase(const QString &sqliteFile, const QString &demoPassword)
{
    // CreateDemoData makes the same check, but here it comes before the new file is begun.
    if (demoPassword.isEmpty())
        throw EDatabaseError(QStringLiteral("La clave de los usuarios de demostración no puede estar vacía"));
    TNewSqliteFile file(sqliteFile);
    CreateSchema(file.Database());
    CreateDemoData(file.Database(), demoPassword);
    file.Commit();
}

// Builds the schema, fills it, then applies the security settings. The order matters: the demo
// rows are already committed when Secure starts.
void CreatePostgresDemoDatabase(const QString &conninfo, const QString &demoPassword, const QString &readerPassword)
{
    TSqlConnection connection(TConnectionSettings::ForPostgres(conninfo));
    CreateSchema(connection.Database());
    CreateDemoData(connection.Database(), demoPassword);
    PostgresSecurity::TReader reader;
    // Only the password is given; the reader's other settings keep their defaults.
    reader.password = readerPassword;
    PostgresSecurity::Secure(connection.Database(), reader);
}

// Adds size.contracts employees with one active contract each, then size.records records shared
// among them in turn. Codes and contract numbers start at the same value on every call, so a
// second call for the same company produces the same ones again.
void GenerateBenchmarkData(QSqlDatabase &db, const TBenchmarkSize &size)
{
    TDemoTransaction transaction(db);
    {
        QSqlQuery exists(db);
        exists.prepare(QStringLiteral("SELECT COUNT(*) FROM gn_empre WHERE cod_empr = ?"));
        exists.addBindValue(size.company);
        if (!exists.exec() || !exists.next())
            ThrowSqlError(exists.lastError(), QStringLiteral("leer las empresas"));
        const bool found = exists.value(0).toInt() > 0;
        // Ends the read before the same connection starts inserting.
        exists.finish();
        if (!found) {
            TRowInserter companies(db, QStringLiteral("gn_empre"));
            // No logo is given, so BMP_REPO is NULL for this company.
            companies.Insert({{QStringLiteral("COD_EMPR"), size.company},
                              {QStringLiteral("NOM_EMPR"), QStringLiteral("Empresa de pruebas de carga")},
                              {QStringLiteral("NIT_EMPR"), QStringLiteral("999.999.999-9")}});
        }
    }
    // At least one employee even for a size of zero or less, because the record loop divides by
    // this number.
    const int people = std::max(1, size.contracts);
    constexpr int kFirstCode = 20000000;
    {
        TRowInserter employees(db, QStringLiteral("BI_EMPLE"));
        TRowInserter contracts(db, QStringLiteral("NM_CONTR"));
        for (int i = 0; i < people; ++i) {
            const QString internalCode = QStringLiteral("B%1").arg(i, 7, 10, QLatin1Char('0'));
            // Given names change with each employee and surnames with every seventh, so a full
            // name comes back only after 210 employees. Employee 30 has given name 0 again, but
            // surname 4.
            employees.Insert({{QStringLiteral("COD_EMPR"), size.company},
                              {QStringLiteral("COD_EMPL"), double(kFirstCode + i)},
                              {QStringLiteral("NOM_EMPL"), GivenNames()[i % GivenNames().size()]},
                              {QStringLiteral("APE_EMPL"), Surnames()[(i / 7) % Surnames().size()]},
                              {QStringLiteral("COD_INTE"), internalCode}});
            // Contract numbers have eight digits and internal codes seven: employee 12 has
            // "B00000012" and "B0000012". The record loop builds both again, so the widths there
            // must stay the same.
            contracts.Insert({{QStringLiteral("COD_EMPR"), size.company},
                              {QStringLiteral("COD_EMPL"), double(kFirstCode + i)},
                              {QStringLiteral("NRO_CONT"), QStringLiteral("B%1").arg(i, 8, 10, QLatin1Char('0'))},
                              {QStringLiteral("IND_ACTI"), QStringLiteral("A")}});
        }
    }
    TRowInserter records(db, QStringLiteral("NM_DLICT"));
    static const QString types = QStringLiteral("CBJH");
    static const QString states = QStringLiteral("LAEIRDJSFVWX");
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    for (int i = 0; i < size.records; ++i) {
        // With 3 employees, record 7 goes to employee 1 on 3 January 2020, with type H and state
        // S.
        const int person = i % people;
        // Each pass over the employees moves one day on, which keeps the keys distinct.
        const QDateTime recognition = start.addDays(i / people);
        records.Insert(Record(size.company, kFirstCode + person,
                              QStringLiteral("B%1").arg(person, 8, 10, QLatin1Char('0')),
                              QStringLiteral("B%1").arg(person, 7, 10, QLatin1Char('0')), recognition,
                              types[i % types.size()], states[i % states.size()], i));
    }
    transaction.Commit();
}
