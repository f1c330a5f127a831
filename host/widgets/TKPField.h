#pragma once

#include "BrovanHostGlobal.h"

#include <QString>
#include <QStringList>
#include <QToolButton>

class SDCOMConnection;

// The lookup button: holds what a lookup needs (statement lines, the columns whose values come
// back, titles, caption, database name) and receives the chosen values. The lookup itself is run
// by whoever handles the click.
class BROVANHOST_EXPORT TKPField : public QToolButton {
    Q_OBJECT
public:
    explicit TKPField(QWidget *parent = nullptr);

    QStringList Variables; // columns whose values come back, in order
    QString Titulo;        // caption of the lookup dialog
    QStringList Titulos;   // one title per column of the statement
    QString DataBaseName;  // the connection, by database name ("DBBrovan")
    int Tag = 0;           // 0: the lookup runs its statement as soon as it opens

    // Statement lines, rewritten by the caller before each lookup.
    QStringList &SQL() { return m_sql; }
    const QStringList &SQL() const { return m_sql; }
    // The values of the chosen row, one per variable, read by position.
    QStringList &Valores() { return m_valores; }
    const QStringList &Valores() const { return m_valores; }

    // The connection registered under DataBaseName; EDatabaseError
    // "Base de datos 'X' no definida" when there is none.
    SDCOMConnection *Conexion() const;

    QString Hint() const { return toolTip(); }
    void SetHint(const QString &hint) { setToolTip(hint); }

private:
    QStringList m_sql;
    QStringList m_valores;
};
