/*
 * Builds a grid with one row per queryable field and turns what the user enters there into a list
 * of criteria. The constructor creates the rows in m_filas, and the other methods read or write
 * the widgets of those rows, so the widgets themselves hold the state. Criteria go in through
 * SetCriterios and come out through Criterios. Accepting collects them, hands them to the Validar
 * callback if one is set, and closes the window only when nothing was thrown.
 */
#include "TKSDBQbeDialog.h"

#include "Exceptions.h"
#include "TApplication.h"
#include "TField.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TKSDBQbeDialog::TKSDBQbeDialog(const QList<TField *> &campos, bool conLimpiar, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KSDBQbeDialog"));
    resize(560, 420);
    auto *layout = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *contents = new QWidget(scroll);
    auto *grid = new QGridLayout(contents);
    grid->addWidget(new QLabel(QStringLiteral("Campo"), contents), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Condición"), contents), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Valor"), contents), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Hasta"), contents), 0, 3);
    int row = 1;
    for (TField *campo : campos) {
        Fila fila;
        fila.campo = campo;
        auto *label = new QLabel(campo->DisplayName(), contents);
        fila.operador = new QComboBox(contents);
        fila.operador->setObjectName(QStringLiteral("cmbOperador_") + campo->FieldName());
        // The empty entry must stay first: Limpiar, Aceptar and the typing handler below take
        // index 0 to mean that no comparison is chosen.
        fila.operador->addItem(QString(), int(TQbeOperador::Ninguno));
        for (TQbeOperador op : TKSDBQbe::OperadoresPara(campo))
            fila.operador->addItem(TKSDBQbe::OperadorTexto(op), int(op));
        fila.valor = new QLineEdit(contents);
        fila.valor->setObjectName(QStringLiteral("edtValor_") + campo->FieldName());
        fila.valor2 = new QLineEdit(contents);
        fila.valor2->setObjectName(QStringLiteral("edtValor2_") + campo->FieldName());
        fila.valor2->setEnabled(false);
        label->setBuddy(fila.valor);
        QLineEdit *valor2 = fila.valor2;
        QComboBox *operador = fila.operador;
        // The second value counts only for Entre, so its box follows the combo. The handler also
        // runs when SetCriterio changes the index from code.
        connect(operador, &QComboBox::currentIndexChanged, valor2, [operador, valor2] {
            valor2->setEnabled(operador->currentData().toInt() == int(TQbeOperador::Entre));
        });
        // Typing a value into a row without a comparison shows the comparison it gets: equality.
        connect(fila.valor, &QLineEdit::textEdited, operador, [operador](const QString &text) {
            // textEdited fires for the user's typing but not for setText, so filling a row through
            // SetCriterio never changes the comparison. Blanks alone do not count as a value.
            if (operador->currentIndex() == 0 && !text.trimmed().isEmpty())
                operador->setCurrentIndex(operador->findData(int(TQbeOperador::Igual)));
        });
        grid->addWidget(label, row, 0);
        grid->addWidget(fila.operador, row, 1);
        grid->addWidget(fila.valor, row, 2);
        grid->addWidget(fila.valor2, row, 3);
        m_filas.append(fila);
        ++row;
    }
    // The row after the last field takes the spare height, which keeps a short list of fields
    // packed at the top.
    grid->setRowStretch(row, 1);
    scroll->setWidget(contents);
    layout->addWidget(scroll);

    auto *buttons = new QDialogButtonBox(this);
    btnAceptar = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    btnAceptar->setObjectName(QStringLiteral("btnAceptar"));
    btnAceptar->setDefault(true);
    btnCancelar = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    if (conLimpiar) {
        btnLimpiar = buttons->addButton(QStringLiteral("Limpiar"), QDialogButtonBox::ResetRole);
        btnLimpiar->setObjectName(QStringLiteral("btnLimpiar"));
        connect(btnLimpiar, &QPushButton::clicked, this, &TKSDBQbeDialog::Limpiar);
    }
    layout->addWidget(buttons);
    connect(btnAceptar, &QPushButton::clicked, this, [this] { Aceptar(); });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

const TKSDBQbeDialog::Fila *TKSDBQbeDialog::FilaDe(const QString &fieldName) const
{
    for (const Fila &fila : m_filas) {
        if (fila.campo->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return &fila;
    }
    return nullptr;
}

bool TKSDBQbeDialog::SetCriterio(const TQbeCriterio &criterio)
{
    const Fila *fila = FilaDe(criterio.campo);
    if (!fila)
        return false;
    // Each field offers only the comparisons its type allows. One that is not in the combo gives
    // -1, and the row is left as it was.
    const int index = fila->operador->findData(int(criterio.operador));
    if (index < 0)
        return false;
    fila->operador->setCurrentIndex(index);
    fila->valor->setText(criterio.valor);
    fila->valor2->setText(criterio.valor2);
    return true;
}

void TKSDBQbeDialog::SetCriterios(const QList<TQbeCriterio> &criterios)
{
    // Rows that the new list does not name must end up empty, so everything is cleared first. A
    // criterion that finds no row or no matching comparison is skipped without a message.
    Limpiar();
    for (const TQbeCriterio &criterio : criterios)
        SetCriterio(criterio);
}

QList<TQbeCriterio> TKSDBQbeDialog::Criterios() const
{
    QList<TQbeCriterio> criterios;
    for (const Fila &fila : m_filas) {
        const auto op = TQbeOperador(fila.operador->currentData().toInt());
        if (op == TQbeOperador::Ninguno)
            continue;
        // A second value left over from an earlier Entre is dropped: with Igual, "5" and "9" in
        // the boxes give "5" and an empty valor2.
        criterios.append(TQbeCriterio{fila.campo->FieldName(), op, fila.valor->text(),
                                      op == TQbeOperador::Entre ? fila.valor2->text() : QString()});
    }
    return criterios;
}

void TKSDBQbeDialog::Limpiar()
{
    for (const Fila &fila : m_filas) {
        fila.operador->setCurrentIndex(0);
        fila.valor->clear();
        fila.valor2->clear();
    }
}

void TKSDBQbeDialog::SetFormatoFecha(const QString &format)
{
    for (const Fila &fila : m_filas) {
        if (fila.campo->DataType() == TFieldType::DateTime) {
            fila.valor->setPlaceholderText(format);
            fila.valor2->setPlaceholderText(format);
        }
    }
}

bool TKSDBQbeDialog::Aceptar()
{
    // The criteria are gathered once, before the guarded part, and that same list goes to Validar.
    const QList<TQbeCriterio> criterios = Criterios();
    const bool valid = TApplication::Instance()->Guard([&] {
        // A value left without a comparison would otherwise ask for nothing, silently.
        for (const Fila &fila : std::as_const(m_filas)) {
            if (fila.operador->currentIndex() == 0 && !fila.valor->text().trimmed().isEmpty()) {
                fila.operador->setFocus();
                throw EConvertError(
                    tr("Choose a comparison for '%1' or clear its value").arg(fila.campo->DisplayName()));
            }
        }
        if (Validar)
            Validar(criterios);
    });
    // An exception from the check above or from Validar makes Guard return false, so the window
    // stays open with the user's input intact.
    if (valid)
        accept();
    return valid;
}
