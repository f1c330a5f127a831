#pragma once

#include <QSqlError>
#include <QString>

// Translation of driver errors into the errors a client sees. `action` says what was being done
// ("leer los datos", "guardar el registro"); `secret` (the session password) is blanked out of
// any driver text before it goes into a message.

// The start of the message of a duplicate key, the same in every language, so that a client's
// rule (the module's post-error rule looks for "KEY VIOLATION") recognises it.
extern const QLatin1StringView KeyViolationMarker;

// A duplicate primary or unique key: SQLite extended codes 1555 and 2067, PostgreSQL SQLSTATE 23505.
bool IsDuplicateKey(const QSqlError &error);

QString DriverText(const QSqlError &error, const QString &secret = QString());

// EDatabaseError: "Key violation. <the translated text>" for a duplicate key, otherwise
// "Error de base de datos al <action>: <driver text>".
[[noreturn]] void ThrowSqlError(const QSqlError &error, const QString &action, const QString &secret = QString());

// EDatabaseError "Se perdió la conexión con el servidor de base de datos: <driver text>".
[[noreturn]] void ThrowLostConnection(const QSqlError &error, const QString &secret = QString());
