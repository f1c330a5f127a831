#pragma once

// Unit UNmDlict: the module's maintenance form for the benefit settlement detail records, inside
// the host's base form.

#include "TfrmFormaMaestro.h"

#include <QString>

class TKNotas;

class TfrmNmDlict : public TfrmFormaMaestro {
    Q_OBJECT
public:
    explicit TfrmNmDlict(QObject *owner = nullptr);
    ~TfrmNmDlict() override;

    void FormCreate(QObject *Sender) override;

    // Shows the page of benefit type pStTipo and hides the others.
    void ActivarTipoBeneficio(const QString &pStTipo);

    // Session accessors: the company code kept in the application's Tag (read afresh on every
    // call), the signed-in user's code and the program name.
    int getInCodEmpr() const;
    QString getStCodiUsua() const;
    QString getStNombProg() const;

    TKNotas *KNotas1 = nullptr; // notes of the current record, keyed by COD_EMPL
};

extern TfrmNmDlict *frmNmDlict;
