/*
 * Turns criteria entered in a dialog into a WHERE condition with parameters and reopens the
 * dataset with it. m_base holds the dataset's statement without a condition and m_criterios the
 * last accepted criteria; Kquery joins the two afresh on each run, so conditions do not pile up.
 * Consultar shows the dialog, stores its criteria and calls Kquery, which has ConstruirCondicion
 * write the SQL text and the parameter list. SetDataset or Inicializar must have read the base
 * statement before a query can run. Helpers at the top find a column's qualified name in the
 * select list and escape LIKE patterns.
 */
#include "TKSDBQbe.h"

#include "Exceptions.h"
#include "FormatSettings.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TDataSet.h"
#include "TField.h"
#include "TKSDBQbeDialog.h"

#include <QDate>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>


namespace {

const QRegularExpression &Identifier()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re;
}

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// `word` stands at `pos` as a whole word, whatever its case.
bool IsWordAt(const QString &text, qsizetype pos, QLatin1StringView word)
{
    if (QStringView(text).mid(pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    // The characters on both sides decide: FROM inside VALIDFROM or FROM_DATE is part of a longer
    // name and does not count.
    if (pos > 0 && IsWordChar(text.at(pos - 1)))
        return false;
    const qsizetype end = pos + word.size();
    return end >= text.size() || !IsWordChar(text.at(end));
}

// The result columns of a statement's select list that are plain (optionally qualified) column
// references, by their result name in upper case: "BE.COD_EMPL" answers for COD_EMPL, so a
// criterion on a column that two joined tables share names the table the list took it from.
QHash<QString, QString> PlainColumns(const QString &statement)
{
    QHash<QString, QString> columns;
    static const QRegularExpression selectRe(QStringLiteral("^\\s*SELECT\\s+(DISTINCT\\s+)?"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch select = selectRe.match(statement);
    if (!select.hasMatch())
        return columns;
    // The select list ends at the first FROM outside parentheses and quotes.
    QStringList items;
    QString current;
    int depth = 0;
    QChar quote;
    const qsizetype n = statement.size();
    qsizetype pos = select.capturedEnd();
    for (; pos < n; ++pos) {
        const QChar c = statement.at(pos);
        // Inside quotes, commas, parentheses and FROM are plain text. A doubled quote closes and
        // reopens at once, which leaves the state right.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && c == u',') {
            items.append(current);
            current.clear();
            continue;
        } else if (depth == 0 && IsWordAt(statement, pos, QLatin1StringView("FROM"))) {
            // A FROM inside parentheses, as in a subquery or EXTRACT(YEAR FROM D), has a depth
            // above 0 and does not end the list.
            break;
        }
        current += c;
    }
    if (pos >= n)
        return columns; // no FROM: not a statement we understand
    // The loop stores an item at each comma, so the last one is still waiting here.
    items.append(current);
    static const QRegularExpression itemRe(
        QStringLiteral(
            "^((?:[A-Za-z_][A-Za-z0-9_]*\\.)?([A-Za-z_][A-Za-z0-9_]*))(?:\\s+(?:AS\\s+)?([A-Za-z_][A-Za-z0-9_]*))?$"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &item : std::as_const(items)) {
        // Group 1 is the reference as written, group 2 its bare column and group 3 an alias.
        // BE.NOM AS NOMBRE is stored as NOMBRE with the value BE.NOM; expressions and * do not
        // match and leave no entry.
        const QRegularExpressionMatch m = itemRe.match(item.trimmed());
        if (!m.hasMatch())
            continue;
        const QString name = (m.captured(3).isEmpty() ? m.captured(2) : m.captured(3)).toUpper();
        // When two columns share a result name, the first one keeps it.
        if (!columns.contains(name))
            columns.insert(name, m.captured(1));
    }
    return columns;
}

// Makes the LIKE wildcards in a typed text literal: 50%_A becomes 50\%\_A. The backslash is
// escaped too, and the SQL must name it in an ESCAPE clause, as ConstruirCondicion does.
QString EscapeLike(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

bool IsText(const TField *field) { return field->DataType() == TFieldType::String; }

} // namespace

// The symbols from = to >= go into the SQL as they are, through the default branch in
// ConstruirCondicion, so they must stay valid SQL. The Spanish words are for people; their
// operators have branches of their own.
QString TKSDBQbe::OperadorTexto(TQbeOperador operador)
{
    switch (operador) {
    case TQbeOperador::Ninguno:
        return QString();
    case TQbeOperador::Igual:
        return QStringLiteral("=");
    case TQbeOperador::Distinto:
        return QStringLiteral("<>");
    case TQbeOperador::Menor:
        return QStringLiteral("<");
    case TQbeOperador::MenorIgual:
        return QStringLiteral("<=");
    case TQbeOperador::Mayor:
        return QStringLiteral(">");
    case TQbeOperador::MayorIgual:
        return QStringLiteral(">=");
    case TQbeOperador::EmpiezaPor:
        return QStringLiteral("empieza por");
    case TQbeOperador::Contiene:
        return QStringLiteral("contiene");
    case TQbeOperador::Entre:
        return QStringLiteral("entre");
    }
    return QString();
}

// An empty list means that the field cannot be queried: CamposConsultables leaves such fields out.
// ConstruirCondicion checks against the same lists, so an operator added here needs SQL there.
QList<TQbeOperador> TKSDBQbe::OperadoresPara(const TField *field)
{
    using O = TQbeOperador;
    switch (field->DataType()) {
    case TFieldType::String:
        return {O::Igual,      O::Distinto,   O::Menor,    O::MenorIgual, O::Mayor,
                O::MayorIgual, O::EmpiezaPor, O::Contiene, O::Entre};
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::LargeInt:
    case TFieldType::Float:
    case TFieldType::DateTime:
        return {O::Igual, O::Distinto, O::Menor, O::MenorIgual, O::Mayor, O::MayorIgual, O::Entre};
    case TFieldType::Boolean:
        return {O::Igual, O::Distinto};
    case TFieldType::Blob:
    case TFieldType::Unknown:
        break;
    }
    return {};
}

namespace {

// A magnifying glass over a small form: the query-by-example glyph.
QIcon QbeGlyph()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(96, 96, 96));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 10, 12));
    p.setPen(QColor(0, 0, 128));
    for (int y = 4; y <= 10; y += 3)
        p.drawLine(3, y, 9, y);
    p.setPen(QPen(QColor(30, 60, 110), 1.6));
    p.setBrush(QColor(220, 235, 255, 220));
    p.drawEllipse(QRectF(7.5, 7.5, 5.5, 5.5));
    p.setPen(QPen(QColor(30, 60, 110), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12.5, 12.5), QPointF(15, 15));
    return QIcon(pixmap);
}

} // namespace

TKSDBQbe::TKSDBQbe(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(QbeGlyph());
    setText(tr("Query"));
    setToolTip(tr("Query by example"));
    connect(this, &QToolButton::clicked, this, [this] { TApplication::Instance()->Guard([this] { Consultar(); }); });
}

TKSDBQbe::~TKSDBQbe() = default;

// Tells a missing dataset from one of the wrong class, and never returns null.
SClientDataSet *TKSDBQbe::ClientDataSet() const
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("La consulta por ejemplo no tiene un conjunto de datos"));
    auto *client = qobject_cast<SClientDataSet *>(m_dataSet.data());
    if (!client)
        throw EDatabaseError(QStringLiteral("La consulta por ejemplo necesita un conjunto de datos con sentencia"));
    return client;
}

// Old criteria may name fields the new dataset lacks, so they go. A dataset that is no
// SClientDataSet is accepted here with an empty base and refused later by ClientDataSet().
void TKSDBQbe::SetDataset(TDataSet *dataSet)
{
    m_dataSet = dataSet;
    m_criterios.clear();
    auto *client = qobject_cast<SClientDataSet *>(dataSet);
    m_base = client ? client->CommandText() : QString();
}

// Takes the statement the dataset holds now. After Kquery that statement includes the added
// condition, so the plain statement has to be set again before this call, or the old condition
// becomes part of the base.
void TKSDBQbe::Inicializar(bool abrir)
{
    m_criterios.clear();
    m_base = ClientDataSet()->CommandText();
    if (abrir)
        Kquery(QString());
}

// The text is appended unchanged after the condition, so it has to bring its own leading space, as
// in " ORDER BY NOM".
void TKSDBQbe::Kquery(const QString &text)
{
    SClientDataSet *client = ClientDataSet();
    // Built before Close, so a criterion that is refused leaves the dataset open with its old
    // statement.
    const TQbeCondicion condicion = ConstruirCondicion(m_criterios);
    if (m_base.trimmed().isEmpty() && !(condicion.texto.isEmpty() && text.isEmpty()))
        throw EDatabaseError(QStringLiteral("La consulta no tiene una sentencia base"));
    client->Close();
    client->SetCommandText(m_base + condicion.texto + text);
    // The values go in after the statement that names them and before Open runs it.
    for (const TParamValue &value : condicion.parametros) {
        TParam &param = client->ParamByName(value.name);
        param.DataType = value.type;
        param.Value = value.value;
    }
    client->Open();
}

QList<TField *> TKSDBQbe::CamposConsultables() const
{
    QList<TField *> fields;
    if (!m_dataSet)
        return fields;
    for (TField *field : m_dataSet->Fields()) {
        // Calculated fields have no column the condition could name; invisible and pfHidden ones
        // are kept from the user.
        if (field->IsCalculated() || !field->Visible || (field->ProviderFlags & pfHidden))
            continue;
        if (OperadoresPara(field).isEmpty())
            continue;
        fields.append(field);
    }
    return fields;
}

// Prefers the reference from the select list, then the plain field name, then a quoted one. The
// name test accepts ASCII letters, digits and underscores, so FECHA INI is written in double
// quotes, and a quote inside a name is doubled.
QString TKSDBQbe::Columna(const TField *field) const
{
    const QString qualified = PlainColumns(m_base).value(field->FieldName().toUpper());
    if (!qualified.isEmpty())
        return qualified;
    if (Identifier().match(field->FieldName()).hasMatch())
        return field->FieldName();
    QString quoted = field->FieldName();
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QVariant TKSDBQbe::Valor(const TField *field, const QString &text) const
{
    try {
        // With an own date format, the value is midnight of the typed day; a time in the text is
        // dropped.
        if (field->DataType() == TFieldType::DateTime && UsarFormatoFecha && !DateFormat.trimmed().isEmpty()) {
            return QDateTime(FormatSettings::StrToDateTimeIn(text, DateFormat.trimmed()).date(), QTime(0, 0));
        }
        // Blanks can be part of a text value, so they are trimmed for the other types only.
        return field->ParseText(IsText(field) ? text : text.trimmed());
    } catch (const Exception &error) {
        // Wraps the parser's message so that the user sees which field was wrong. The two-argument
        // arg fills both places in one pass, so a % in the message is not taken for a placeholder.
        throw EConvertError(QStringLiteral("Valor no válido para '%1': %2").arg(field->DisplayName(), error.Message()));
    }
}

// Example with Tag 0, SQLUpperCase on and "contiene" 50% on the text column NOM: the text is "
// WHERE UPPER(NOM) LIKE UPPER(:QBE_1) ESCAPE '\'" and the parameter holds %50\%%. Typed values
// reach the database as parameters and are not written into the SQL. It changes no member, so the
// dialog can use it as a check.
TQbeCondicion TKSDBQbe::ConstruirCondicion(const QList<TQbeCriterio> &criterios) const
{
    TQbeCondicion condicion;
    if (criterios.isEmpty())
        return condicion;
    const QList<TField *> campos = CamposConsultables();
    QStringList partes;
    auto addParam = [&](TFieldType type, const QVariant &value) {
        // Numbered by the parameters so far, so names stay unique even when "entre" adds two for
        // one criterion.
        const QString name = QStringLiteral("QBE_%1").arg(condicion.parametros.size() + 1);
        condicion.parametros.append(TParamValue{name, type, value});
        return u':' + name;
    };
    for (const TQbeCriterio &criterio : criterios) {
        if (criterio.operador == TQbeOperador::Ninguno)
            continue;
        TField *field = nullptr;
        for (TField *candidate : campos) {
            if (candidate->FieldName().compare(criterio.campo, Qt::CaseInsensitive) == 0) {
                field = candidate;
                break;
            }
        }
        // Field and operator are checked before the value, so an unknown field throws even in a
        // row left blank.
        if (!field)
            throw EConvertError(QStringLiteral("El campo '%1' no se puede consultar").arg(criterio.campo));
        if (!OperadoresPara(field).contains(criterio.operador))
            throw EConvertError(QStringLiteral("'%1' no se puede comparar con '%2'")
                                    .arg(field->DisplayName(), OperadorTexto(criterio.operador)));
        const bool vacio = criterio.valor.trimmed().isEmpty();
        const bool vacio2 = criterio.valor2.trimmed().isEmpty();
        if (criterio.operador == TQbeOperador::Entre) {
            // Both bounds blank means no condition, like any other row without a value; one blank
            // bound is an error.
            if (vacio && vacio2)
                continue;
            if (vacio || vacio2)
                throw EConvertError(
                    QStringLiteral("Debe indicar los dos valores de '%1' para 'entre'").arg(field->DisplayName()));
        } else if (vacio) {
            continue; // a row without a value asks for nothing
        }

        const QString columna = Columna(field);
        // UPPER goes on both sides or on neither, since folding one side alone would miss matches.
        const bool upper = SQLUpperCase && IsText(field);
        const QString lhs = upper ? QStringLiteral("UPPER(%1)").arg(columna) : columna;
        auto rhs = [&](const QString &placeholder) {
            return upper ? QStringLiteral("UPPER(%1)").arg(placeholder) : placeholder;
        };
        switch (criterio.operador) {
        case TQbeOperador::EmpiezaPor:
        case TQbeOperador::Contiene: {
            const QString pattern = (criterio.operador == TQbeOperador::Contiene ? QStringLiteral("%") : QString()) +
                                    EscapeLike(criterio.valor) + u'%';
            partes.append(
                QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(lhs, rhs(addParam(TFieldType::String, pattern))));
            break;
        }
        case TQbeOperador::Entre: {
            const QVariant desde = Valor(field, criterio.valor);
            const QVariant hasta = Valor(field, criterio.valor2);
            // Separate variables fix the order, because C++ does not say which function argument
            // is evaluated first; the lower bound takes the lower number.
            const QString p1 = rhs(addParam(field->DataType(), desde));
            const QString p2 = rhs(addParam(field->DataType(), hasta));
            partes.append(QStringLiteral("%1 BETWEEN %2 AND %3").arg(lhs, p1, p2));
            break;
        }
        default:
            partes.append(QStringLiteral("%1 %2 %3")
                              .arg(lhs, OperadorTexto(criterio.operador),
                                   rhs(addParam(field->DataType(), Valor(field, criterio.valor)))));
            break;
        }
    }
    // When each row was skipped the text stays empty and Kquery runs the bare base statement.
    if (partes.isEmpty())
        return condicion;
    // A Tag other than 0 says that the base already has a WHERE to extend. Either way the
    // condition goes at the very end, so the base must not finish with GROUP BY or ORDER BY.
    condicion.texto = (Tag != 0 ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) +
                      partes.join(QStringLiteral(" AND "));
    return condicion;
}

void TKSDBQbe::Consultar()
{
    // Called for its exception alone: an unusable dataset is reported before the dialog opens.
    ClientDataSet();
    const QList<TField *> campos = CamposConsultables();
    if (campos.isEmpty())
        throw EDatabaseError(QStringLiteral("No hay campos para consultar"));
    TKSDBQbeDialog dialog(campos, Refrescar, window());
    dialog.setWindowTitle(tr("Query by example"));
    // The same test as in Valor, so the dialog and the conversion agree on the date format.
    if (UsarFormatoFecha && !DateFormat.trimmed().isEmpty())
        dialog.SetFormatoFecha(DateFormat.trimmed());
    dialog.SetCriterios(m_criterios);
    // The condition is thrown away; what counts is that a criterion Kquery would refuse throws
    // here first.
    dialog.Validar = [this](const QList<TQbeCriterio> &criterios) { ConstruirCondicion(criterios); };
    if (TApplication::Instance()->ExecModal(dialog) != QDialog::Accepted)
        return;
    // Stored before Kquery, which reads m_criterios. A cancelled dialog has returned by now, with
    // the old criteria and the dataset untouched.
    m_criterios = dialog.Criterios();
    Kquery(QString());
}
