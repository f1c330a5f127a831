#pragma once

// Unit DNmDlict: the data module through which the module reads and writes the benefit
// settlement detail records.

#include <QObject>

class SClientDataSet;
class SDCOMConnection;

class TDtmNmDlict : public QObject {
    Q_OBJECT
public:
    explicit TDtmNmDlict(QObject *owner = nullptr);
    ~TDtmNmDlict() override;

    // The datasets name the main form's connection (frmNmDlict.DCOMCnction) as their remote
    // server. The data module exists before the form, so the main form resolves that reference
    // when it is built, before its creation handler can open anything.
    void ResolverServidorRemoto(SDCOMConnection *connection);

    SClientDataSet *QryNmDlict = nullptr; // the benefit records
    SClientDataSet *QryGeneral = nullptr; // statements composed at run time
    SClientDataSet *QryGnEmpre = nullptr; // the company row of the report header
};

extern TDtmNmDlict *DtmNmDlict;
