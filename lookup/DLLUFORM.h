#pragma once

// Unit DLLUFORM: the lookup dialog in which users pick one row of a query run on the
// application server.

#include <QDialog>
#include <QString>
#include <QStringList>

class SClientDataSet;
class SDCOMConnection;
class TKPField;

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

// Runs one lookup: the statement of `sql` on `conexion`, the values of `variables` of the chosen
// row into `resultado`, `titulos` as column titles (empty for none) and `titulo` as caption.
// True when the user accepted a row.
bool MostrarCaptura(SDCOMConnection *conexion, const QStringList &sql, const QStringList &variables,
                    QStringList &resultado, const QStringList &titulos, const QString &titulo);
// Runs a lookup with the settings of a lookup button; its Tag 0 runs the statement at once.
bool MostrarCapturaCampo(TKPField *campo);

extern TCaptura *Captura;
extern bool gBoDobleClick;
extern const QStringList *gSlTitulos; // the caller's titles of the current lookup; not owned
extern QString gStUltimaBusqueda;
