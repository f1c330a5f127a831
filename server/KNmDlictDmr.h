#pragma once

#include "IAppServer.h"
#include "TConnectionSettings.h"
#include "TConnectionSource.h"
#include "TSessionRights.h"
#include "TSqlProvider.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// The remote data module "KNmDlict.KNmDlictDmr" of the application server, opened for one session.
//
// Opening connects to the session's database (protocol SQLITE: the server text is the file;
// POSTGRESQL: a libpq connection string) and checks the session's user and password against the
// server's users (GN_USUAR); a wrong pair is refused with "Usuario o clave no válidos", and
// repeated failures make later attempts wait (TSignInThrottle). The session's company (0: the
// user's own) must exist and be granted to the user (GN_USEMP), else the sign-in is refused.
//
// Rights (TSessionRights), kept by this object for the whole session: the user, its type and the
// session's company. A consultation user (type "C") reads only: posts, deletions and notes are
// refused. Every post must keep to the session's company and carry the session's user as the
// record's creator. Client statements see only the module's tables and only the session
// company's rows (TDataAccess).
//
// Providers: DtsPNmDlict ("SELECT * FROM NM_DLICT", posts to NM_DLICT), DtsPGeneral, DtsPEmpresa
// and DtsPTemporal (read-only). Every client statement runs read-only.
//
// Remote methods (names without regard to case; arguments positional, some by reference):
//   ValidarUsuario()                      → QVariantMap {"usuario", "nombre", "tipo",
//                                           "empresa" (int, the session's company),
//                                           "soloConsulta" (bool)} of the signed-in user.
//   ListarEmpresas()                      → QVariantList of QVariantList {cod_empr (int), nom_empr}
//                                           of the companies granted to the user, in code order.
//   CambiarEmpresa(empresa)               → true; the session works in that company from now on.
//                                           Refused for a company that does not exist or is not
//                                           granted to the user (the session keeps its company).
//   LeerNotas(forma, campo, llave)        → the note's text, or an empty text.
//   GuardarNotas(forma, campo, llave, texto) stores the note; an empty text removes it. Refused to
//                                           a consultation user.
//   LeerHistoria(tabla, llave)            → the changes of the record of `tabla` with the key
//                                           values `llave` (a list in the table's key order, or
//                                           a map of them by column name),
//                                           newest first, of the session's company only (see
//                                           TChangeHistory::Read). Consultation users read it too.
//   BuscarFechaServidor()                 → the database server's local date and time as an
//                                           automation date (double, days since 1899-12-30).
//   BuscarPathProgramaArreglo(programas, credencial, tipo&, usuario&, respuesta&)
//       programas: a list whose first element is a program name, possibly in double quotes;
//       credencial: "user password companytype" (user code up to the first blank, company and type
//       after the last, the password between, blanks and all); the password is checked, else
//       "Credencial no válida". Afterwards tipo and usuario hold the user's type and code,
//       respuesta a QVariantList whose element 0 is the comma text of the program's entries
//       (GN_PROGR, in entry order). Returns true.
class KNmDlictDmr : public IAppServer {
public:
    static const QString ServerName; // "KNmDlict.KNmDlictDmr"

    // In process: opens the session's own connections to its database.
    explicit KNmDlictDmr(const TSessionInfo &session);
    // Over connections lent per call (brovan-server's pool, each set with the database as
    // the server's configuration gives it, the read-only login included): the session's protocol
    // and server text are not used; `connections` must outlive the module.
    KNmDlictDmr(const TSessionInfo &session, TConnectionSource &connections);
    ~KNmDlictDmr() override;

    const TSessionRights &Rights() const { return m_rights; }

    IProvider *Provider(const QString &name) override;
    QVariant Invoke(const QString &method, QVariantList &args) override;

private:
    struct TUserAccount {
        QString code;
        QString name;
        QString type;
        int company = 0;
        QByteArray salt;
        int iterations = 0;
        QByteArray hash;
    };
    bool FindUser(const QString &code, TUserAccount &account);
    // Runs a password check of `user`, slowed down after failures of that user or this peer.
    bool Throttled(const QString &user, const std::function<bool()> &check);
    // The password check of a sign-in or a credential.
    bool CheckPassword(const QString &code, const QString &password, TUserAccount &account);
    // EDatabaseError unless `company` exists and is granted to the signed-in user.
    void RequireGrantedCompany(int company);

    QVariant ValidarUsuario(QVariantList &args);
    QVariant ListarEmpresas(QVariantList &args);
    QVariant CambiarEmpresa(QVariantList &args);
    QVariant LeerNotas(QVariantList &args);
    QVariant GuardarNotas(QVariantList &args);
    QVariant LeerHistoria(QVariantList &args);
    QVariant BuscarFechaServidor(QVariantList &args);
    QVariant BuscarPathProgramaArreglo(QVariantList &args);

    // The connections of the call at hand, reached as m_access->Writer().
    struct TAccess {
        TConnectionSource *source;
        TDataAccess *operator->() const { return &source->Access(); }
    };
    KNmDlictDmr(const TSessionInfo &session, std::unique_ptr<TConnectionSource> own, TConnectionSource *borrowed);

    std::unique_ptr<TConnectionSource> m_ownConnections;
    TAccess m_access;
    TUserAccount m_user;
    TSessionRights m_rights;
    QString m_peer;
    QString m_password;                                     // of the signed-in user, in memory only
    std::vector<std::unique_ptr<TSqlProvider>> m_providers; // after what they refer to
};

// Registers the factory of KNmDlictDmr in TAppServerRegistry under KNmDlictDmr::ServerName.
void RegisterKNmDlictServer();
