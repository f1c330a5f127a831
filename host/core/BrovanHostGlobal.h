/*
 * Q_DECL_EXPORT applies while BROVANHOST_BUILD is defined; without it the same declarations are
 * imported.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(BROVANHOST_BUILD)
#define BROVANHOST_EXPORT Q_DECL_EXPORT
#else
#define BROVANHOST_EXPORT Q_DECL_IMPORT
#endif
