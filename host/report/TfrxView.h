#pragma once

#include "TfrxTypes.h"

#include <QList>
#include <QRectF>
#include <QString>

class TfrxBand;

// One piece of a memo's text: static text or a placeholder that the engine fills while it
// prepares the pages.
struct BROVANHOST_EXPORT TfrxTextPart {
    enum class Kind { Literal, Field, PageNumber, Date, Time, Variable };
    Kind PartKind = Kind::Literal;
    QString Text;        // the static text, or the variable's name
    QString DataSetName; // Field: the report dataset
    QString FieldName;   // Field: the column
    bool Trim = false;   // Trim(...): blanks and control characters removed at both ends
};

// An object of a band: a memo (text), a picture or a shape, with its place in millimetres from
// the band's top-left corner. Band handlers change its text and visibility before it prints.
class BROVANHOST_EXPORT TfrxView {
public:
    TfrxView(TfrxObjectKind kind, const QString &name) : m_kind(kind), m_name(name) {}

    TfrxObjectKind Kind() const { return m_kind; }
    const QString &Name() const { return m_name; }

    QRectF Rect; // left, top, width, height in mm within the band
    bool Visible = true;

    // Memo.
    TfrxFont Font;
    TfrxFrame Frame;
    QColor Fill; // invalid: no background
    Qt::Alignment HAlign = Qt::AlignLeft;
    Qt::Alignment VAlign = Qt::AlignTop;
    bool WordWrap = false;
    bool SuppressRepeated = false;
    TfrxStretchMode Stretch = TfrxStretchMode::None;

    // The template text with its placeholders ("[QryNmDlict."COD_EMPL"]", "[Page#]", "[Date]",
    // "[Time]", "[Variable]"); static text otherwise.
    const QString &Text() const { return m_text; }
    void SetTemplateText(const QString &text);
    // Text set by code prints exactly as given: no placeholder in it is expanded.
    void SetText(const QString &text);
    const QList<TfrxTextPart> &Parts() const { return m_parts; }

    // Picture: the blob field that holds the image.
    QString DataSetName;
    QString DataField;
    bool KeepAspectRatio = true;

    // Shape.
    TfrxShapeKind Shape = TfrxShapeKind::Rectangle;

    // Splits a template text into its parts. A "[" without a closing "]" is static text.
    static QList<TfrxTextPart> ParseText(const QString &text);

private:
    TfrxObjectKind m_kind;
    QString m_name;
    QString m_text;
    QList<TfrxTextPart> m_parts;
};
