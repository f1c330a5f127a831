/*
 * Turns driver errors into EDatabaseError messages; both throwing functions take driver detail
 * through DriverText, which masks the secret, while a duplicate key gets a fixed text without it.
 */
#include "SqlErrors.h"

#include "Exceptions.h"

#include <QCoreApplication>

bool IsDuplicateKey(const QSqlError &error)
{
    // SQLite and PostgreSQL codes are compared alike as text, so no dialect is needed.
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("1555") || code == QLatin1String("2067") || code == QLatin1String("23505");
}

QString DriverText(const QSqlError &error, const QString &secret)
{
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("sin detalle del controlador");
    // Replacing an empty pattern would insert the mask throughout the text.
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("****"));
    return text;
}

const QLatin1StringView KeyViolationMarker("Key violation");

void ThrowSqlError(const QSqlError &error, const QString &action, const QString &secret)
{
    // The marker stays untranslated in every language: clients recognise a duplicate by it.
    if (IsDuplicateKey(error))
        throw EDatabaseError(KeyViolationMarker + QStringLiteral(". ") +
                             QCoreApplication::translate("SqlErrors", "A record with the same key already exists."));
    // Both arguments go in at once, so a %2 inside the driver text is left alone.
    throw EDatabaseError(QStringLiteral("Error de base de datos al %1: %2").arg(action, DriverText(error, secret)));
}

void ThrowLostConnection(const QSqlError &error, const QString &secret)
{
    throw EDatabaseError(
        QStringLiteral("Se perdió la conexión con el servidor de base de datos: %1").arg(DriverText(error, secret)));
}
