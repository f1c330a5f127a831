#pragma once

#include "IAppServer.h"
#include "TDataAccess.h"
#include "TSqlProvider.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

// The remote data module "KNmDlict.KNmDlictDmr" of the application server, opened for one session.
//
// Opening connects to the session's database (protocol SQLITE: the server text is the file;
// POSTGRESQL: a libpq connection string) and checks the session's user and password against the
// server's users (GN_USUAR); a wrong pair is refused with "Usuario o clave no válidos".
//
// Providers: DtsPNmDlict ("SELECT * FROM NM_DLICT", posts to NM_DLICT), DtsPGeneral, DtsPEmpresa
// and DtsPTemporal (read-only). Every client statement runs read-only.
//
// Remote methods (names without regard to case; arguments positional, some by reference):
//   ValidarUsuario()                      → QVariantMap {"usuario", "nombre", "tipo", "empresa" (int)}
//                                           of the signed-in user.
//   ListarEmpresas()                      → QVariantList of QVariantList {cod_empr (int), nom_empr}
//                                           in code order.
//   LeerNotas(forma, campo, llave)        → the note's text, or an empty text.
//   GuardarNotas(forma, campo, llave, texto) stores the note; an empty text removes it.
//   BuscarFechaServidor()                 → the database server's local date and time as an
//                                           automation date (double, days since 1899-12-30).
//   BuscarPathProgramaArreglo(programas, credencial, tipo&, usuario&, respuesta&)
//       programas: a list whose first element is a program name, possibly in double quotes;
//       credencial: "user password companytype" (user code up to the first blank, password up to
//       the next); the password is checked, else "Credencial no válida". Afterwards tipo and
//       usuario hold the user's type and code, respuesta a QVariantList whose element 0 is the comma
//       text of the program's entries (GN_PROGR, in entry order). Returns true.
class KNmDlictDmr : public IAppServer {
public:
    static const QString ServerName; // "KNmDlict.KNmDlictDmr"

    explicit KNmDlictDmr(const TSessionInfo &session);
    ~KNmDlictDmr() override;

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
    bool CheckPassword(const QString &code, const QString &password, TUserAccount &account);

    QVariant ValidarUsuario(QVariantList &args);
    QVariant ListarEmpresas(QVariantList &args);
    QVariant LeerNotas(QVariantList &args);
    QVariant GuardarNotas(QVariantList &args);
    QVariant BuscarFechaServidor(QVariantList &args);
    QVariant BuscarPathProgramaArreglo(QVariantList &args);

    std::unique_ptr<TDataAccess> m_access;
    std::vector<std::unique_ptr<TSqlProvider>> m_providers;
    TUserAccount m_user;
    QString m_password; // of the signed-in user, in memory only
};

// Registers the factory of KNmDlictDmr in TAppServerRegistry under KNmDlictDmr::ServerName.
void RegisterKNmDlictServer();
