#pragma once

// Unit DLLUFORM: the lookup dialog in which users pick one row of a query run on the
// application server.

#include <QDialog>
#include <QString>
#include <QStringList>

class SClientDataSet;

class TCaptura : public QDialog {
    Q_OBJECT
public:
    explicit TCaptura(QObject *owner = nullptr);
    ~TCaptura() override;

    SClientDataSet *CdsTmp = nullptr; // the lookup rows; each lookup gives connection and statement

private:
    bool FBoAbrir = false;  // true: the query runs as soon as the dialog is shown
    QStringList FVariables; // the columns whose values the caller wants back
    QStringList FValores;   // the values collected on Accept, one per variable
};

extern TCaptura *Captura;
extern bool gBoDobleClick;
extern const QStringList *gSlTitulos; // the caller's titles of the current lookup; not owned
extern QString gStUltimaBusqueda;
