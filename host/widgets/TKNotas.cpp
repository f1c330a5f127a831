/*
 * Edits a remote note that belongs to the current record of a dataset. A click runs EditarNotas
 * under the application's guard: it works out the record's key, reads the text through the
 * connection and opens a modal TKNotasDialog. The dialog knows nothing of the connection; it calls
 * its Guardar function, which EditarNotas fills with the remote save. Failures travel as
 * exceptions up to the nearest guard, the button's for reading and the dialog's for saving.
 */
#include "TKNotas.h"

#include "Exceptions.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TDataSet.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QString TKNotas::DatabaseName = QStringLiteral("DBBrovan");

namespace {

// A sheet of paper with lines: the notes glyph.
QIcon NotasGlyph()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(96, 96, 96));
    painter.setBrush(QColor(255, 255, 200));
    painter.drawRect(2, 1, 11, 13);
    painter.setPen(QColor(0, 0, 128));
    for (int y = 4; y <= 11; y += 3)
        painter.drawLine(4, y, 11, y);
    return QIcon(pixmap);
}

} // namespace

TKNotas::TKNotas(QWidget *parent) : QToolButton(parent)
{
    setIcon(NotasGlyph());
    setAutoRaise(true);
    setToolTip(QStringLiteral("Notas"));
    connect(this, &QToolButton::clicked, this, [this] { TApplication::Instance()->Guard([this] { EditarNotas(); }); });
}

QString TKNotas::LlaveActual() const
{
    if (!m_dataSet || !m_dataSet->Active() || m_dataSet->IsEmpty())
        throw EDatabaseError(QStringLiteral("No hay un registro seleccionado"));
    // A named field supplies the key by itself, and its text may be empty; EditarNotas refuses
    // that case.
    if (!Campo.isEmpty())
        return m_dataSet->FieldByName(Campo)->AsString();
    // The parts follow the dataset's field order: key texts 7 and A3 give 7|A3. Changing that
    // order or the separator would change the key under which existing notes are found.
    QStringList parts;
    for (TField *field : m_dataSet->Fields()) {
        if (field->ProviderFlags & pfInKey)
            parts.append(field->AsString());
    }
    if (parts.isEmpty())
        throw EDatabaseError(QStringLiteral("Las notas necesitan un campo llave"));
    return parts.join(u'|');
}

SDCOMConnection *TKNotas::Conexion() const
{
    SDCOMConnection *connection = SDCOMConnection::FindDatabaseName(DatabaseName);
    if (!connection)
        throw EDatabaseError(QStringLiteral("Base de datos '%1' no definida").arg(DatabaseName));
    return connection;
}

void TKNotas::EditarNotas()
{
    // The key is taken once, before the editor opens, and serves both the read and the save.
    const QString llave = LlaveActual();
    if (llave.isEmpty())
        throw EDatabaseError(QStringLiteral("El registro no tiene llave para sus notas"));
    SDCOMConnection *connection = Conexion();
    QVariantList leer{Forma, Campo, llave};
    const QString texto = connection->Invoke(QStringLiteral("LeerNotas"), leer).toString();

    TKNotasDialog dialog(window());
    dialog.setWindowTitle(TituloForma.isEmpty() ? QStringLiteral("Notas")
                                                : QStringLiteral("Notas - %1").arg(TituloForma));
    dialog.SetTexto(texto);
    // Copies go into the lambda, so the save uses the same form, field and key as the read even if
    // the button's members or the current record change while the editor is open.
    const QString forma = Forma;
    const QString campo = Campo;
    // The connection could be destroyed while the editor is open; the QPointer then turns null and
    // the save throws instead of using a dangling pointer.
    QPointer<SDCOMConnection> target = connection;
    dialog.Guardar = [forma, campo, llave, target](const QString &nuevo) {
        if (!target)
            throw EDatabaseError(QStringLiteral("Base de datos '%1' no definida").arg(DatabaseName));
        QVariantList guardar{forma, campo, llave, nuevo};
        target->Invoke(QStringLiteral("GuardarNotas"), guardar);
    };
    // The result is not needed, because saving happens inside the dialog through Guardar, before
    // it closes.
    TApplication::Instance()->ExecModal(dialog);
}

TKNotasDialog::TKNotasDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KNotasDialog"));
    resize(420, 300);
    auto *layout = new QVBoxLayout(this);
    memNotas = new QPlainTextEdit(this);
    memNotas->setObjectName(QStringLiteral("memNotas"));
    layout->addWidget(memNotas);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *guardar = buttons->addButton(QStringLiteral("Guardar"), QDialogButtonBox::AcceptRole);
    guardar->setObjectName(QStringLiteral("btnGuardar"));
    QPushButton *cancelar = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    layout->addWidget(buttons);
    // Connected to Aceptar and not to accept, which would close the editor without saving.
    connect(guardar, &QPushButton::clicked, this, [this] { Aceptar(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

QString TKNotasDialog::Texto() const { return memNotas->toPlainText(); }

void TKNotasDialog::SetTexto(const QString &texto) { memNotas->setPlainText(texto); }

bool TKNotasDialog::Aceptar()
{
    // The guard reports a failed save and returns false, so accept is not reached and the typed
    // text stays. The test on Guardar matters because calling an empty std::function throws.
    const bool saved = TApplication::Instance()->Guard([this] {
        if (Guardar)
            Guardar(Texto());
    });
    if (saved)
        accept();
    return saved;
}
