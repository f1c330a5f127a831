#pragma once

#include "BrovanHostGlobal.h"
#include "TDataSet.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <functional>

class QPlainTextEdit;
class SDCOMConnection;

// The notes button: edits the note of the current record of its dataset. Notes are kept by the
// application server under (form, key field, key value); they are read and saved through the
// remote methods LeerNotas(forma, campo, llave) and GuardarNotas(forma, campo, llave, texto) of
// the connection registered as "DBBrovan".
class BROVANHOST_EXPORT TKNotas : public QToolButton {
    Q_OBJECT
public:
    static const QString DatabaseName; // "DBBrovan"

    explicit TKNotas(QWidget *parent = nullptr);

    void SetDataset(TDataSet *dataSet) { m_dataSet = dataSet; }
    TDataSet *Dataset() const { return m_dataSet; }

    QString Forma;       // the form whose notes these are
    QString Campo;       // key field; empty: the fields flagged pfInKey, their texts joined by "|"
    QString TituloForma; // shown in the editor's caption

    // The key of the current record; EDatabaseError "No hay un registro seleccionado" without one.
    QString LlaveActual() const;
    // Opens the editor for the current record (what a click does, without the guard).
    void EditarNotas();

private:
    SDCOMConnection *Conexion() const;

    QPointer<TDataSet> m_dataSet;
};

// The notes editor: the text of one note; "Guardar" saves it and closes, a failed save keeps the
// editor open with the text.
class BROVANHOST_EXPORT TKNotasDialog : public QDialog {
    Q_OBJECT
public:
    explicit TKNotasDialog(QWidget *parent = nullptr);

    QPlainTextEdit *memNotas = nullptr;
    std::function<void(const QString &texto)> Guardar; // throws on failure

    QString Texto() const;
    void SetTexto(const QString &texto);
    // The save button's work: saves and accepts; on failure shows the error and stays open.
    bool Aceptar();
};
