/*
 * Gives the session globals their single definition; all of them start empty and stay so until
 * other code assigns them.
 */
#include "Ugnnorma.h"

QString gStProtocolo;
QString gStAliasCnx;
QString gStParSrv;
QString gStParUsu;
QString gStParPas;
QString gStParEmp;
QString gStParHpv;
QString gStVersionCliente;
QString gStFechaCliente;
QString gStServerGUID;
QString gStServerName;
QString gStServerGUIDNet;
QString gStServerNameNet;
QString gStPublicKeyToken;
QStringList gSlParams;

QString gStNombProg;
QString gStCodiUsua;
QString gStPassUsua;
QString gStCodiEmpr;
QString gStTipoUsuario;
