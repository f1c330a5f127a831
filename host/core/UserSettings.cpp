/*
 * Opens the user's INI settings; each call makes a new object, owned by the caller.
 */
#include "UserSettings.h"

std::unique_ptr<QSettings> OpenUserSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("BrovaN"),
                                       QStringLiteral("brovan"));
}
