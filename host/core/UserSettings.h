#pragma once

#include "BrovanHostGlobal.h"

#include <QSettings>
#include <memory>

// The clerk's own settings that the framework remembers between sessions: where the window was
// and how large, the widths of the grids' columns, the lookup dialog's size and last search field,
// the folder of the last export. One INI file in the user's configuration folder
// (BrovaN/brovan.ini under $XDG_CONFIG_HOME); keys are grouped by the form or dialog they belong
// to ("frmNmDlict/ventana", "frmNmDlict/dbgFrm/columnas", "Captura/tamano", ...).
BROVANHOST_EXPORT std::unique_ptr<QSettings> OpenUserSettings();
