/*
 * Serves one signed-in user's session over the database. The constructor checks the password and
 * the company grant before it builds the row providers, so an object that exists has an accepted
 * user in m_user and a granted company in m_rights. After that, work arrives by name: Provider
 * hands out a row provider, and Invoke looks a remote method up in a table and runs it. The
 * server's own statements go through Query and Execute on the writer connection. CambiarEmpresa
 * replaces the company in m_rights, and later calls such as LeerHistoria and ValidarUsuario work
 * with the new one.
 */
#include "KNmDlictDmr.h"

#include "TChangeHistory.h"

#include "CommaText.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "ServerLog.h"
#include "TPasswordHash.h"
#include "TSignInThrottle.h"
#include "TValueCodec.h"

#include <QThread>
#include <QVariantMap>

const QString KNmDlictDmr::ServerName = QStringLiteral("KNmDlict.KNmDlictDmr");

namespace {

const QString kInvalidUser = QStringLiteral("Usuario o clave no válidos");

// Runs a statement of the server's own on `connection` with positional values and hands each row
// to `onRow`; the statement is read to its end before anything else runs on the connection.
template <typename OnRow>
void Query(TSqlConnection &connection, const QString &sql, const QVariantList &values, const QString &action,
           OnRow onRow)
{
    // Values are bound by position, so their order in the list must follow the order of the
    // question marks in the SQL text.
    QSqlQuery &query = connection.Prepared(sql);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec())
        connection.Fail(query.lastError(), action);
    while (query.next())
        onRow(query);
    // next() returns false both at the end of the rows and on a failure halfway, so the error has
    // to be looked at. It is copied before finish(), which clears it.
    const QSqlError error = query.lastError();
    query.finish();
    if (error.isValid())
        connection.Fail(error, action);
}

// The counterpart of Query for statements that return no rows. A caller that needs to know whether
// a row was hit passes `affected`.
void Execute(TSqlConnection &connection, const QString &sql, const QVariantList &values, const QString &action,
             int *affected = nullptr)
{
    QSqlQuery &query = connection.Prepared(sql);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec())
        connection.Fail(query.lastError(), action);
    // Read before finish(): once the query is inactive, numRowsAffected() gives -1.
    if (affected)
        *affected = query.numRowsAffected();
    query.finish();
}

// Called before a method indexes `args`, since reading past the end of the list is undefined. Only
// too few arguments are refused; extra ones are ignored.
void RequireArgs(const QString &method, const QVariantList &args, int count)
{
    if (args.size() < count)
        throw EDatabaseError(
            QStringLiteral("El método %1 espera %2 argumentos y recibió %3").arg(method).arg(count).arg(args.size()));
}

// The key of a note, refused when a part is longer than its column, or on PostgreSQL holds a NUL.
// A part left empty (the menu panel's notes name no key field) is stored as an empty text: the
// key columns take no NULL, and a NULL would never match when the note is read again.
QVariantList NoteKey(const QVariantList &args, TSqlDialect dialect)
{
    static const QString kNames[] = {QStringLiteral("NOM_FORM"), QStringLiteral("NOM_CAMP"),
                                     QStringLiteral("VAL_LLAV")};
    // The column lengths come from the table description. GN_NOTAS and the three key columns must
    // stay in it, because both lookups are dereferenced directly.
    const TTableSpec &notes = *FindTable(QStringLiteral("GN_NOTAS"));
    QVariantList key;
    // The parts keep the order form, field, key value, which is the order of the placeholders in
    // the statements on GN_NOTAS. The caller must have made sure of three arguments.
    for (int i = 0; i < 3; ++i) {
        const QString part = args[i].toString();
        key << (part.isNull() ? QStringLiteral("") : part);
        TValueCodec::RefuseTooLong(part, *notes.FindColumn(kNames[i]));
        TValueCodec::RefuseNulText(part, dialect, kNames[i]);
    }
    return key;
}

// Accepts a plain value or one wrapped in lists to any depth and takes the first element at each
// level: [["KBiEmple"], "x"] gives "KBiEmple". An empty list gives a null string.
QString FirstText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? QString() : FirstText(list.front());
    }
    if (value.typeId() == QMetaType::QStringList) {
        const QStringList list = value.toStringList();
        return list.isEmpty() ? QString() : list.front();
    }
    return value.toString();
}

} // namespace

// The session owns its connections here. That also decides how Throttled behaves: it sleeps
// through a delay instead of throwing.
KNmDlictDmr::KNmDlictDmr(const TSessionInfo &session)
    : KNmDlictDmr(session, std::make_unique<TOwnConnections>(TConnectionSettings::FromSession(session)), nullptr)
{
}

// The connections are borrowed, so `connections` must outlive this object. With m_ownConnections
// null, Throttled reports a delay as ESignInDelayed and does not hold the thread.
KNmDlictDmr::KNmDlictDmr(const TSessionInfo &session, TConnectionSource &connections)
    : KNmDlictDmr(session, nullptr, &connections)
{
}

// Exactly one of `own` and `borrowed` is set. m_access takes its pointer from m_ownConnections, so
// that member must be declared, and thus initialised, before m_access. A blank peer becomes
// "local", and sessions without a peer therefore share one name in the throttle.
KNmDlictDmr::KNmDlictDmr(const TSessionInfo &session, std::unique_ptr<TConnectionSource> own,
                         TConnectionSource *borrowed)
    : m_ownConnections(std::move(own)), m_access{borrowed ? borrowed : m_ownConnections.get()},
      m_peer(session.peer.trimmed().isEmpty() ? QStringLiteral("local") : session.peer.trimmed())
{
    const auto waiting = m_access->Waiting();
    // An unknown user and a wrong password end in the same message, so the reply does not tell
    // which of the two it was.
    if (!CheckPassword(session.user, session.password, m_user)) {
        qCWarning(lcServer).noquote() << "sign-in refused for user" << ServerLogText(session.user.trimmed()) << "from"
                                      << m_peer;
        throw EDatabaseError(kInvalidUser);
    }
    // Kept for BuscarPathProgramaArreglo, which compares a repeated credential of this user with
    // it.
    m_password = session.password;
    // The code comes from the stored row and not from what was typed: signing in as "demo" gives
    // the rights of "DEMO".
    m_rights.user = m_user.code;
    m_rights.type = m_user.type;
    // Company 0 in the session means the user's own company. With the demo data, CONSULTA signing
    // in with 0 lands in company 2. The grant is required in either case, and m_rights.company is
    // set only once it is confirmed.
    const int company = session.company != 0 ? session.company : m_user.company;
    RequireGrantedCompany(company);
    m_rights.company = company;
    qCInfo(lcServer).noquote() << "user" << m_user.code << "of type" << m_user.type << "signed in from" << m_peer
                               << "to company" << company;

    const TTableSpec &nmDlict = NmDlictTable();
    // The providers receive m_rights, so they are built after user, type and company have been
    // filled in.
    m_providers.push_back(std::make_unique<TSqlProvider>(QStringLiteral("DtsPNmDlict"), *m_access.source, m_rights,
                                                         QStringLiteral("SELECT * FROM NM_DLICT"), &nmDlict));
    m_providers.push_back(
        std::make_unique<TSqlProvider>(QStringLiteral("DtsPGeneral"), *m_access.source, m_rights, QString(), nullptr));
    m_providers.push_back(std::make_unique<TSqlProvider>(
        QStringLiteral("DtsPEmpresa"), *m_access.source, m_rights,
        QStringLiteral("select nom_empr,nit_empr,bmp_repo from gn_empre where cod_empr = :CODEMPR"), nullptr));
    m_providers.push_back(
        std::make_unique<TSqlProvider>(QStringLiteral("DtsPTemporal"), *m_access.source, m_rights, QString(), nullptr));
}

KNmDlictDmr::~KNmDlictDmr() = default;

// The pointer stays owned by m_providers and is valid no longer than this object. Case and
// surrounding blanks in the name are ignored, and an unknown name throws, so the result is never
// null.
IProvider *KNmDlictDmr::Provider(const QString &name)
{
    for (const auto &provider : m_providers) {
        if (provider->Name().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return provider.get();
    }
    throw EDatabaseError(QStringLiteral("El servidor %1 no tiene el proveedor \"%2\"").arg(ServerName, name));
}

// `args` is passed by reference because a method may answer through it, as
// BuscarPathProgramaArreglo does with its last three elements.
QVariant KNmDlictDmr::Invoke(const QString &method, QVariantList &args)
{
    using Method = QVariant (KNmDlictDmr::*)(QVariantList &);
    // Built once and shared by all sessions. A method can be called by name only if it is listed
    // here, so a new one needs its entry as well as its declaration.
    static const QList<QPair<QString, Method>> methods = {
        {QStringLiteral("ValidarUsuario"), &KNmDlictDmr::ValidarUsuario},
        {QStringLiteral("ListarEmpresas"), &KNmDlictDmr::ListarEmpresas},
        {QStringLiteral("CambiarEmpresa"), &KNmDlictDmr::CambiarEmpresa},
        {QStringLiteral("LeerNotas"), &KNmDlictDmr::LeerNotas},
        {QStringLiteral("GuardarNotas"), &KNmDlictDmr::GuardarNotas},
        {QStringLiteral("LeerHistoria"), &KNmDlictDmr::LeerHistoria},
        {QStringLiteral("BuscarFechaServidor"), &KNmDlictDmr::BuscarFechaServidor},
        {QStringLiteral("BuscarPathProgramaArreglo"), &KNmDlictDmr::BuscarPathProgramaArreglo},
    };
    for (const auto &[name, function] : methods) {
        if (name.compare(method.trimmed(), Qt::CaseInsensitive) == 0) {
            // Held until the called method has returned, and taken only after the name has
            // matched.
            const auto waiting = m_access->Waiting();
            return (this->*function)(args);
        }
    }
    throw EDatabaseError(QStringLiteral("El servidor %1 no tiene el método \"%2\"").arg(ServerName, method));
}

// Returns false and leaves `account` untouched when no row matches. The comparison ignores case,
// so the code in `account` can be spelled differently from the one asked for.
bool KNmDlictDmr::FindUser(const QString &code, TUserAccount &account)
{
    bool found = false;
    Query(m_access->Writer(),
          QStringLiteral("SELECT COD_USUA, NOM_USUA, TIP_USUA, COD_EMPR, SAL_USUA, ITE_USUA, HAS_USUA "
                         "FROM GN_USUAR WHERE UPPER(COD_USUA) = UPPER(?)"),
          {code}, QStringLiteral("validar el usuario"), [&](QSqlQuery &query) {
              // Query reads through to the last row, and codes that differ only in case can both
              // match. The first row is kept and the others are skipped.
              if (found)
                  return;
              found = true;
              account.code = query.value(0).toString().trimmed();
              account.name = query.value(1).toString().trimmed();
              account.type = query.value(2).toString().trimmed();
              account.company = query.value(3).toInt();
              account.salt = QByteArray::fromHex(query.value(4).toString().toLatin1());
              account.iterations = query.value(5).toInt();
              account.hash = QByteArray::fromHex(query.value(6).toString().toLatin1());
          });
    return found;
}

// Runs `check` under the throttle for this user and peer and reports its outcome. If `check`
// throws, neither success nor failure is recorded, so a database error does not count as a wrong
// password.
bool KNmDlictDmr::Throttled(const QString &user, const std::function<bool()> &check)
{
    TSignInThrottle &throttle = TSignInThrottle::Instance();
    const TSignInThrottle::TWait wait = throttle.WaitBefore(user, m_peer);
    if (wait.remaining > 0) {
        qCWarning(lcServer).noquote() << "password check of user" << ServerLogText(user) << "from" << m_peer
                                      << "delayed by" << wait.delay << "ms after repeated failures," << wait.remaining
                                      << "ms left";
        // In process the desk's own thread waits; a shared server tells its client to come back.
        if (!m_ownConnections)
            throw ESignInDelayed(wait.remaining);
        QThread::msleep(static_cast<unsigned long>(wait.remaining));
    }
    const bool valid = check();
    if (valid)
        throttle.Succeeded(user, m_peer);
    else
        throttle.Failed(user, m_peer);
    return valid;
}

// `account` is filled as soon as the user is found, before the password is verified, so callers
// must go by the result. Control characters are refused ahead of the throttle and do not count as
// a failed attempt.
bool KNmDlictDmr::CheckPassword(const QString &code, const QString &password, TUserAccount &account)
{
    if (TPasswordHash::HasControlCharacters(password))
        throw EDatabaseError(QStringLiteral("La clave no puede tener caracteres de control"));
    const QString trimmed = code.trimmed();
    return Throttled(trimmed, [&] {
        // An empty code skips the database lookup. Both cases still pass the password to
        // TPasswordHash and return false, so Throttled counts them as failures like a wrong
        // password.
        if (trimmed.isEmpty() || !FindUser(trimmed, account)) {
            TPasswordHash::Dummy(password);
            return false;
        }
        // The count comes from the stored row, where a missing or non-numeric value reads as 0. It
        // is checked before Verify would use it, and the exception leaves the throttle's record
        // alone.
        if (!TPasswordHash::IterationsInRange(account.iterations))
            throw EDatabaseError(
                QStringLiteral("La clave guardada del usuario %1 no se puede comprobar: su número de iteraciones "
                               "(%2) está fuera de %3 a %4. El administrador debe asignarle una clave nueva.")
                    .arg(account.code)
                    .arg(account.iterations)
                    .arg(TPasswordHash::kMinIterations)
                    .arg(TPasswordHash::kMaxIterations));
        return TPasswordHash::Verify(password, account.salt, account.iterations, account.hash);
    });
}

// Depends on m_user, so it can run only after the password check. It changes nothing itself;
// callers set m_rights.company after it returns. The grant is read from the database on each call,
// so a change in GN_USEMP counts from the next one.
void KNmDlictDmr::RequireGrantedCompany(int company)
{
    int companies = 0;
    int grants = 0;
    // Both counts come in one row, which exists even when nothing matches. The subquery's
    // placeholders stand first in the text, hence user, company, company. With the demo data,
    // CONSULTA asking for company 1 gives 1 and 0, so it exists but is not granted; company 5
    // gives 0 and 0.
    Query(m_access->Writer(),
          QStringLiteral("SELECT COUNT(*), (SELECT COUNT(*) FROM GN_USEMP WHERE COD_USUA = ? AND COD_EMPR = ?) "
                         "FROM gn_empre WHERE cod_empr = ?"),
          {m_user.code, company, company}, QStringLiteral("validar la empresa"), [&](QSqlQuery &query) {
              companies = query.value(0).toInt();
              grants = query.value(1).toInt();
          });
    if (companies == 0) {
        qCWarning(lcServer).noquote() << "user" << m_user.code << "asked for company" << company
                                      << "which does not exist";
        throw EDatabaseError(QStringLiteral("La empresa %1 no existe").arg(company));
    }
    if (grants == 0) {
        qCWarning(lcServer).noquote() << "user" << m_user.code << "asked for company" << company << "not granted to it";
        throw EDatabaseError(
            QStringLiteral("El usuario %1 no tiene acceso a la empresa %2").arg(m_user.code).arg(company));
    }
}

// Answers from what the constructor established, without checking a password or reading the
// database. "empresa" is the session's current company, which can differ from the user's own one.
QVariant KNmDlictDmr::ValidarUsuario(QVariantList &)
{
    QVariantMap answer;
    answer.insert(QStringLiteral("usuario"), m_user.code);
    answer.insert(QStringLiteral("nombre"), m_user.name);
    answer.insert(QStringLiteral("tipo"), m_user.type);
    answer.insert(QStringLiteral("empresa"), m_rights.company);
    answer.insert(QStringLiteral("soloConsulta"), m_rights.ReadOnly());
    return answer;
}

QVariant KNmDlictDmr::ListarEmpresas(QVariantList &)
{
    QVariantList companies;
    Query(m_access->Writer(),
          QStringLiteral("SELECT E.cod_empr, E.nom_empr FROM gn_empre E WHERE EXISTS (SELECT 1 FROM GN_USEMP G "
                         "WHERE G.COD_USUA = ? AND G.COD_EMPR = E.cod_empr) ORDER BY E.cod_empr"),
          {m_user.code}, QStringLiteral("leer las empresas"), [&](QSqlQuery &query) {
              // The explicit QVariant keeps each company as one element, a pair of code and name.
              // Appending the bare list would join its items to the outer list, and two companies
              // would become four loose values.
              companies.append(QVariant(QVariantList{query.value(0).toInt(), query.value(1).toString()}));
          });
    return companies;
}

QVariant KNmDlictDmr::CambiarEmpresa(QVariantList &args)
{
    RequireArgs(QStringLiteral("CambiarEmpresa"), args, 1);
    bool ok = false;
    const double value = args[0].toDouble(&ok);
    // The number is read as a double, so 2, 2.0 and "2" are all accepted, while 2.5 fails because
    // it rounds to 3, and 0 and 40000 fall outside the range.
    if (!ok || value != double(qRound(value)) || value < 1 || value > 32767)
        throw EDatabaseError(QStringLiteral("El código de empresa \"%1\" no es válido").arg(args[0].toString()));
    const int company = qRound(value);
    // Throws before the assignment below, so a refused change leaves the session in its previous
    // company.
    RequireGrantedCompany(company);
    if (company != m_rights.company)
        qCInfo(lcServer).noquote() << "user" << m_user.code << "changed from company" << m_rights.company << "to"
                                   << company;
    m_rights.company = company;
    return true;
}

// A note that does not exist reads as an empty text, not as an error. This matches GuardarNotas,
// which deletes the row when the text is empty.
QVariant KNmDlictDmr::LeerNotas(QVariantList &args)
{
    RequireArgs(QStringLiteral("LeerNotas"), args, 3);
    QString text;
    TSqlConnection &connection = m_access->Writer();
    Query(connection,
          QStringLiteral("SELECT TXT_NOTA FROM GN_NOTAS WHERE NOM_FORM = ? AND NOM_CAMP = ? AND VAL_LLAV = ?"),
          NoteKey(args, connection.Dialect()), QStringLiteral("leer la nota"),
          [&](QSqlQuery &query) { text = query.value(0).toString(); });
    return text;
}

QVariant KNmDlictDmr::LeerHistoria(QVariantList &args)
{
    RequireArgs(QStringLiteral("LeerHistoria"), args, 2);
    const TTableSpec *table = FindTable(args[0].toString().trimmed());
    // An unknown table, one that clients may not read and one without a company column get the
    // same message. The company column is required because the history is asked for the session's
    // company.
    if (!table || !table->clientReadable || table->companyColumn.isEmpty())
        throw EDatabaseError(QStringLiteral("La tabla \"%1\" no tiene historia de cambios").arg(args[0].toString()));
    return TChangeHistory::Read(m_access->Writer(), *table, args[1], m_rights.company);
}

QVariant KNmDlictDmr::GuardarNotas(QVariantList &args)
{
    RequireArgs(QStringLiteral("GuardarNotas"), args, 4);
    // Stops a user without write rights before the connection is used.
    m_rights.RequireWrite();
    TSqlConnection &connection = m_access->Writer();
    const QVariantList key = NoteKey(args, connection.Dialect());
    const QString text = args[3].toString();
    TValueCodec::RefuseNulText(text, connection.Dialect(), QStringLiteral("TXT_NOTA"));
    // Covers the update and the insert that may follow it, so they are committed together. Commit
    // is reached only when no statement has thrown.
    TTransactionGuard transaction(connection);
    const QString action = QStringLiteral("guardar la nota");
    // Saving an empty text removes the note. Deleting one that is not there is no error, as the
    // number of rows is not asked for.
    if (text.isEmpty()) {
        Execute(connection, QStringLiteral("DELETE FROM GN_NOTAS WHERE NOM_FORM = ? AND NOM_CAMP = ? AND VAL_LLAV = ?"),
                key, action);
    } else {
        // The update is tried first, and the insert follows only when it matched no row. The text
        // is bound first in the update and last in the insert, as the placeholders stand. A driver
        // that cannot tell the count reports -1, which does not lead to an insert.
        int affected = 0;
        Execute(connection,
                QStringLiteral("UPDATE GN_NOTAS SET TXT_NOTA = ? WHERE NOM_FORM = ? AND NOM_CAMP = ? AND VAL_LLAV = ?"),
                QVariantList{text} + key, action, &affected);
        if (affected == 0)
            Execute(connection,
                    QStringLiteral("INSERT INTO GN_NOTAS (NOM_FORM, NOM_CAMP, VAL_LLAV, TXT_NOTA) VALUES (?, ?, ?, ?)"),
                    key + QVariantList{text}, action);
    }
    transaction.Commit();
    return true;
}

// Returns a number of days with the time of day as its fraction, so noon ends in .5. Both dialects
// are asked for the same text layout, which lets one parser read either.
QVariant KNmDlictDmr::BuscarFechaServidor(QVariantList &)
{
    TSqlConnection &connection = m_access->Writer();
    // As text, so that no driver applies a time zone of its own.
    const QString sql = connection.Dialect() == TSqlDialect::PostgreSQL
                            ? QStringLiteral("SELECT to_char(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS')")
                            : QStringLiteral("SELECT datetime('now', 'localtime')");
    QString text;
    Query(connection, sql, {}, QStringLiteral("leer la fecha del servidor"),
          [&](QSqlQuery &query) { text = query.value(0).toString(); });
    const QDateTime now = TValueCodec::ParseDateTime(text);
    if (!now.isValid())
        throw EDatabaseError(
            QStringLiteral("El servidor de base de datos devolvió una fecha no válida: '%1'").arg(text));
    return DateTimeToOleDate(now);
}

// Reads the program from args[0] and the credential from args[1], and answers in args[2] to
// args[4]. The credential may belong to another user; the session's own user and rights stay as
// they are.
QVariant KNmDlictDmr::BuscarPathProgramaArreglo(QVariantList &args)
{
    RequireArgs(QStringLiteral("BuscarPathProgramaArreglo"), args, 5);
    QString program = FirstText(args[0]).trimmed();
    // Removes one pair of enclosing quotes. The length test keeps a lone quote character from
    // being taken as both the opening and the closing one.
    if (program.size() >= 2 && program.startsWith(QLatin1Char('"')) && program.endsWith(QLatin1Char('"')))
        program = program.mid(1, program.size() - 2).trimmed();

    // "user password companytype": the user up to the first blank, the company and type after the
    // last one; the password between them may hold blanks of its own.
    const QString credential = args[1].toString();
    // For "DEMO a b 1A" the blanks are at 4 and 8, so the user is "DEMO" and the password is the 3
    // characters from 5, "a b". With a single blank both positions are equal and the password is
    // empty. The part after the last blank is not used: the type returned comes from the account.
    const qsizetype firstBlank = credential.indexOf(QLatin1Char(' '));
    const qsizetype lastBlank = credential.lastIndexOf(QLatin1Char(' '));
    const QString user = firstBlank < 0 ? credential : credential.left(firstBlank);
    const QString password = lastBlank > firstBlank ? credential.mid(firstBlank + 1, lastBlank - firstBlank - 1)
                                                    : QString();
    TUserAccount account;
    bool valid = false;
    // Both branches pass through Throttled, so wrong passwords given here count in the same way as
    // those at sign-in.
    if (user.compare(m_user.code, Qt::CaseInsensitive) == 0) {
        // The signed-in user: compared with the password already verified at sign-in.
        valid = Throttled(m_user.code,
                          [&] { return TPasswordHash::ConstantTimeEquals(password.toUtf8(), m_password.toUtf8()); });
        account = m_user;
    } else {
        valid = CheckPassword(user, password, account);
    }
    if (!valid)
        throw EDatabaseError(QStringLiteral("Credencial no válida"));

    // A program without entries is no error: the list stays empty and the call still succeeds.
    // NRO_ENTR fixes the order in which the entries are joined.
    QStringList entries;
    Query(m_access->Writer(),
          QStringLiteral("SELECT TXT_ENTR FROM GN_PROGR WHERE UPPER(NOM_PROG) = UPPER(?) ORDER BY NRO_ENTR"), {program},
          QStringLiteral("leer las entradas del programa"),
          [&](QSqlQuery &query) { entries << query.value(0).toString(); });
    // Written only after the credential and the query have succeeded, so a call that throws leaves
    // the caller's arguments unchanged. The entries travel as one comma text inside a list of one
    // element.
    args[2] = account.type;
    args[3] = account.code;
    args[4] = QVariantList{ToCommaText(entries)};
    return true;
}

// Must run before a client asks the registry for this name. The factory uses the constructor that
// owns its connections, so each session gets its own, and a refused sign-in leaves the factory as
// an exception, not as a null pointer.
void RegisterKNmDlictServer()
{
    TAppServerRegistry::Register(KNmDlictDmr::ServerName,
                                 [](const TSessionInfo &session) -> std::unique_ptr<IAppServer> {
                                     return std::make_unique<KNmDlictDmr>(session);
                                 });
}
