#pragma once

// Session globals of the host framework. They live in libbrovanhost.so, so the host application
// and every module it loads see the same values.

#include "BrovanHostGlobal.h"

#include <QString>
#include <QStringList>

// Written by a module's load from the host's session.
BROVANHOST_EXPORT extern QString gStProtocolo;
BROVANHOST_EXPORT extern QString gStAliasCnx;
BROVANHOST_EXPORT extern QString gStParSrv;
BROVANHOST_EXPORT extern QString gStParUsu;
BROVANHOST_EXPORT extern QString gStParPas; // the session password: memory only, never logged
BROVANHOST_EXPORT extern QString gStParEmp;
BROVANHOST_EXPORT extern QString gStParHpv;
BROVANHOST_EXPORT extern QString gStVersionCliente;
BROVANHOST_EXPORT extern QString gStFechaCliente;
BROVANHOST_EXPORT extern QString gStServerGUID;
BROVANHOST_EXPORT extern QString gStServerName;
BROVANHOST_EXPORT extern QString gStServerGUIDNet;
BROVANHOST_EXPORT extern QString gStServerNameNet;
BROVANHOST_EXPORT extern QString gStPublicKeyToken;
BROVANHOST_EXPORT extern QStringList gSlParams;

// Written by the host application at sign-in and by the main form of a module.
BROVANHOST_EXPORT extern QString gStNombProg;
BROVANHOST_EXPORT extern QString gStCodiUsua;
BROVANHOST_EXPORT extern QString gStPassUsua; // memory only, never logged
BROVANHOST_EXPORT extern QString gStCodiEmpr;
BROVANHOST_EXPORT extern QString gStTipoUsuario;
