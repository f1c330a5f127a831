/*
 * Turns the XML text of a report template into a TfrxTemplate in one forward pass and rejects
 * content it does not know. Read and ReadFile give the text to a fresh Reader, whose methods share
 * one XML cursor: the report level hands over to pages, pages to bands and bands to their objects.
 * Attributes must be read while the cursor stands on their start tag, and a level is finished only
 * once its end tag is consumed. Child band names are resolved after the pass, when the bands of a
 * page are all known, using positions saved on the way.
 */
#include "TfrxTemplateReader.h"

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>
#include <optional>

namespace {

constexpr double MaxLength = 10000.0; // mm: far beyond any paper, small enough to lay out safely
// Upper limit for Font.Size, in the same unit as TfrxFont::Size (pixels at 96 dpi).
constexpr double MaxFontSize = 1000.0;

// Holds the state of a single read. Run moves the template out and leaves the cursor at the end,
// so a Reader serves one document only.
class Reader {
public:
    Reader(const QByteArray &xml, const QString &source) : m_xml(xml), m_source(source) {}

    TfrxTemplate Run()
    {
        // Malformed XML before the root has already raised its own error inside nextElement, so
        // this message is left for input that parses but has no element.
        if (!nextElement())
            fail(QStringLiteral("the template holds no report"));
        if (m_xml.name() != QLatin1String("Report"))
            fail(QStringLiteral("the root element must be <Report>, not <%1>").arg(m_xml.name()));
        // Returns with the cursor on the report's end tag, which is where the loop below takes
        // over.
        readReport();
        // Nothing but comments and blanks may follow the report.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                fail(QStringLiteral("unexpected <%1> after the report").arg(m_xml.name()));
        }
        // The loop also stops on a parse error, because atEnd() is then true; without this check a
        // broken tail would pass as a normal end.
        checkXml();
        // Has to wait until here: a band may name a child that stands further down its page.
        checkChildren();
        return std::move(m_template);
    }

private:
    // Reports the cursor's current position, so it suits faults found while reading. Being
    // noreturn, it lets boolean and choice end in a call to it without a return value.
    [[noreturn]] void fail(const QString &message) const
    {
        throw ETemplateError(QStringLiteral("Report template %1: line %2, column %3: %4")
                                 .arg(m_source)
                                 .arg(m_xml.lineNumber())
                                 .arg(m_xml.columnNumber())
                                 .arg(message));
    }

    // QXmlStreamReader does not throw; it stops and keeps the error. This turns that stored error
    // into an ETemplateError.
    void checkXml() const
    {
        if (m_xml.hasError())
            fail(m_xml.errorString());
    }

    // Moves to the next start element of the current level; false at the end of the parent.
    bool nextElement()
    {
        // Comments and processing instructions match none of the tests and are passed over.
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                return true;
            // This is the parent's end tag only if the caller has consumed the previous child
            // completely, through skipEmpty or its own nextElement loop. A child left open would
            // end the parent's loop too early.
            if (token == QXmlStreamReader::EndElement)
                return false;
            // Template data lives in attributes, so text between tags is a fault; at most 40
            // characters of it are quoted. Indentation and line breaks pass.
            if (token == QXmlStreamReader::Characters && !m_xml.isWhitespace())
                fail(QStringLiteral("unexpected text \"%1\"").arg(m_xml.text().left(40)));
            // Predefined entities such as the one for an ampersand are not affected: the XML
            // reader delivers them as ordinary characters.
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
                fail(QStringLiteral("document type declarations and entities are not allowed"));
        }
        // Separates a real end of input from a parse error, since both end the loop.
        checkXml();
        return false;
    }

    // Makes a misspelt attribute an error instead of a silently used default. An empty set means
    // the element may carry no attributes. Names are compared with their case and with any
    // namespace prefix.
    void checkAttributes(const QSet<QString> &allowed)
    {
        for (const QXmlStreamAttribute &attribute : m_xml.attributes()) {
            if (!allowed.contains(attribute.qualifiedName().toString()))
                fail(QStringLiteral("unknown attribute %1 of <%2>")
                         .arg(attribute.qualifiedName().toString(), m_xml.name().toString()));
        }
    }

    // Keeps an absent attribute (nullopt) apart from an empty one (an empty string). The helpers
    // below use their fallback only for the absent one, so Width="" is an error and not the
    // default width.
    std::optional<QString> text(const QString &name) const
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        if (!attributes.hasAttribute(name))
            return std::nullopt;
        return attributes.value(name).toString();
    }

    // Rejects a missing or blank value, but returns the accepted one as written, with any blanks
    // around it.
    QString required(const QString &name)
    {
        const auto value = text(name);
        if (!value || value->trimmed().isEmpty())
            fail(QStringLiteral("<%1> needs the attribute %2").arg(m_xml.name().toString(), name));
        return *value;
    }

    // Both limits are inclusive and apply to the given value only; the fallback is returned
    // unchecked. The text is read with a decimal point whatever the system's locale.
    double number(const QString &name, double fallback, double min, double max)
    {
        const auto value = text(name);
        if (!value)
            return fallback;
        bool ok = false;
        const double result = value->trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(result))
            fail(QStringLiteral("%1=\"%2\" is not a number").arg(name, *value));
        if (result < min || result > max)
            fail(QStringLiteral("%1=%2 is outside %3..%4").arg(name, *value).arg(min).arg(max));
        return result;
    }

    bool boolean(const QString &name, bool fallback)
    {
        const auto value = text(name);
        if (!value)
            return fallback;
        const QString lower = value->trimmed().toLower();
        if (lower == QLatin1String("true") || lower == QLatin1String("1"))
            return true;
        if (lower == QLatin1String("false") || lower == QLatin1String("0"))
            return false;
        fail(QStringLiteral("%1=\"%2\" is not true or false").arg(name, *value));
    }

    // A colour as the platform stores it (a decimal number, blue in the high byte) or #RRGGBB.
    QColor colour(const QString &name, const QColor &fallback)
    {
        const auto value = text(name);
        if (!value)
            return fallback;
        // "None" gives an invalid QColor, which is not the fallback: callers must either accept it
        // as "no colour" or replace it.
        const QString trimmed = value->trimmed();
        if (trimmed.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0)
            return QColor();
        if (trimmed.startsWith(QLatin1Char('#'))) {
            const QColor result = QColor::fromString(trimmed);
            // QColor also reads shorter and longer # forms, such as #RGB; the length of 7 admits
            // #RRGGBB alone.
            if (!result.isValid() || trimmed.size() != 7)
                fail(QStringLiteral("%1=\"%2\" is not a colour").arg(name, *value));
            return result;
        }
        bool ok = false;
        const qlonglong bgr = trimmed.toLongLong(&ok);
        if (!ok || bgr < 0 || bgr > 0xFFFFFF)
            fail(QStringLiteral("%1=\"%2\" is not a colour").arg(name, *value));
        // Red is the low byte. 255 gives (255, 0, 0), red; 16711680 is 0xFF0000 and gives (0, 0,
        // 255), blue.
        return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    }

    // Maps a word to a value by a table, ignoring case and surrounding blanks. A word outside the
    // table is an error and does not fall back.
    template <typename T>
    T choice(const QString &name, T fallback, std::initializer_list<std::pair<const char *, T>> options)
    {
        const auto value = text(name);
        if (!value)
            return fallback;
        for (const auto &[label, result] : options)
            if (value->trimmed().compare(QLatin1String(label), Qt::CaseInsensitive) == 0)
                return result;
        fail(QStringLiteral("%1=\"%2\" is not a known value").arg(name, *value));
    }

    // Finishes an element that may have no children by consuming its end tag. Call it after the
    // last attribute has been read, since it moves the cursor off the start tag.
    void skipEmpty()
    {
        if (nextElement())
            fail(QStringLiteral("unexpected <%1>").arg(m_xml.name()));
    }

    void readReport()
    {
        // Version is accepted here but its value is not kept.
        checkAttributes({"Name", "Version", "ScriptLanguage", "OnGetValue", "DotMatrixReport", "IniFile"});
        m_template.Name = text(QStringLiteral("Name")).value_or(QString());
        m_template.ScriptLanguage = text(QStringLiteral("ScriptLanguage")).value_or(QString());
        m_template.OnGetValue = text(QStringLiteral("OnGetValue")).value_or(QString());
        m_template.DotMatrixReport = boolean(QStringLiteral("DotMatrixReport"), false);
        m_template.IniFile = text(QStringLiteral("IniFile")).value_or(QString());
        while (nextElement()) {
            // The name is a view into the XML reader, not a copy, so use it only before the cursor
            // moves on.
            const auto name = m_xml.name();
            if (name == QLatin1String("PreviewOptions")) {
                checkAttributes({"AllowEdit", "Zoom", "Buttons"});
                m_template.PreviewOptions.AllowEdit = boolean(QStringLiteral("AllowEdit"), false);
                m_template.PreviewOptions.Zoom = number(QStringLiteral("Zoom"), 1.0, 0.1, 10.0);
                // Empty entries are dropped but blanks are kept: "A,, B" gives "A" and " B".
                m_template.PreviewOptions.Buttons =
                    text(QStringLiteral("Buttons")).value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
                skipEmpty();
            } else if (name == QLatin1String("PrintOptions")) {
                checkAttributes({"Printer", "PrintOnSheet"});
                m_template.PrintOptions.Printer = text(QStringLiteral("Printer")).value_or(QStringLiteral("Default"));
                // The range test comes before the conversion, so the value fits an int; a fraction
                // is cut off, 2.7 becoming 2.
                m_template.PrintOptions.PrintOnSheet = int(number(QStringLiteral("PrintOnSheet"), 0, 0, 100));
                skipEmpty();
            } else if (name == QLatin1String("Datasets")) {
                checkAttributes({});
                // Names are appended as they come, so order and duplicates are preserved, also
                // across several Datasets elements.
                while (nextElement()) {
                    if (m_xml.name() != QLatin1String("Dataset"))
                        fail(QStringLiteral("unexpected <%1> in <Datasets>").arg(m_xml.name()));
                    checkAttributes({"Name"});
                    m_template.DataSets.append(required(QStringLiteral("Name")));
                    skipEmpty();
                }
            } else if (name == QLatin1String("DataPage")) {
                // Only the attribute names are checked; the values are neither parsed nor stored.
                checkAttributes({"Name", "Width", "Height"});
                skipEmpty();
            } else if (name == QLatin1String("Page")) {
                readPage();
            } else {
                fail(QStringLiteral("unexpected <%1> in <Report>").arg(name));
            }
        }
        // A DataPage does not count here: a report needs at least one Page.
        if (m_template.Pages.empty())
            fail(QStringLiteral("the report has no <Page>"));
    }

    // Reads one page with its bands. Sizes and margins are in millimetres, and the paper defaults
    // to 210 by 297, which is A4 upright.
    void readPage()
    {
        checkAttributes({"Name", "PaperSize", "PaperWidth", "PaperHeight", "LeftMargin", "TopMargin", "RightMargin",
                         "BottomMargin"});
        TfrxReportPage page;
        page.Name = text(QStringLiteral("Name")).value_or(QString());
        page.PaperSize = int(number(QStringLiteral("PaperSize"), 9, 0, 1000));
        page.PaperWidth = number(QStringLiteral("PaperWidth"), 210, 10, MaxLength);
        page.PaperHeight = number(QStringLiteral("PaperHeight"), 297, 10, MaxLength);
        page.LeftMargin = number(QStringLiteral("LeftMargin"), 10, 0, MaxLength);
        page.TopMargin = number(QStringLiteral("TopMargin"), 10, 0, MaxLength);
        page.RightMargin = number(QStringLiteral("RightMargin"), 10, 0, MaxLength);
        page.BottomMargin = number(QStringLiteral("BottomMargin"), 10, 0, MaxLength);
        // Equality fails too, so the printable area is larger than zero both ways. Paper 20 mm
        // wide with the default margins of 10 and 10 is refused.
        if (page.LeftMargin + page.RightMargin >= page.PaperWidth ||
            page.TopMargin + page.BottomMargin >= page.PaperHeight)
            fail(QStringLiteral("the margins leave no room on the paper"));
        while (nextElement()) {
            if (m_xml.name() != QLatin1String("Band"))
                fail(QStringLiteral("unexpected <%1> in <Page>").arg(m_xml.name()));
            page.Bands.push_back(readBand());
            // The band is added first and then looked up by name. Getting a different address back
            // means an earlier band of this page already has the name. Bands on different pages
            // may share one.
            if (page.FindBand(page.Bands.back().Name()) != &page.Bands.back())
                fail(QStringLiteral("band %1 is named twice").arg(page.Bands.back().Name()));
        }
        // Pages must keep the order in which they are read, because checkChildren pairs bands with
        // saved positions by counting.
        m_template.Pages.push_back(std::move(page));
    }

    // Reads the band's attributes, records where it stands for the later child check, then
    // collects its objects in template order.
    TfrxBand readBand()
    {
        checkAttributes({"Kind", "Name", "Height", "Visible", "DataSet", "Child", "OnBeforePrint"});
        const auto kind = choice<TfrxBandKind>(QStringLiteral("Kind"), TfrxBandKind::Child,
                                               {{"PageHeader", TfrxBandKind::PageHeader},
                                                {"MasterData", TfrxBandKind::MasterData},
                                                {"Child", TfrxBandKind::Child},
                                                {"PageFooter", TfrxBandKind::PageFooter}});
        // The Child fallback above only satisfies choice; a band without Kind stops here and never
        // becomes a child band by default.
        if (!text(QStringLiteral("Kind")))
            fail(QStringLiteral("<Band> needs the attribute Kind"));
        TfrxBand band(kind, required(QStringLiteral("Name")));
        band.Height = number(QStringLiteral("Height"), 0, 0, MaxLength);
        band.Visible = boolean(QStringLiteral("Visible"), true);
        band.DataSetName = text(QStringLiteral("DataSet")).value_or(QString());
        // Other kinds may leave DataSet out and then have an empty DataSetName.
        if (kind == TfrxBandKind::MasterData && band.DataSetName.isEmpty())
            fail(QStringLiteral("master data band %1 names no DataSet").arg(band.Name()));
        band.ChildName = text(QStringLiteral("Child")).value_or(QString());
        band.OnBeforePrint = text(QStringLiteral("OnBeforePrint")).value_or(QString());
        // Added for every band, even one without a child, so that the entry at position n belongs
        // to the nth band read. It must come before the loop below, which moves the cursor away
        // from the band's tag.
        m_childRefs.append({band.ChildName, m_xml.lineNumber(), m_xml.columnNumber()});
        while (nextElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("Memo"))
                band.Objects().push_back(readMemo());
            else if (name == QLatin1String("Picture"))
                band.Objects().push_back(readPicture());
            else if (name == QLatin1String("Shape"))
                band.Objects().push_back(readShape());
            else
                fail(QStringLiteral("unexpected <%1> in <Band>").arg(name));
        }
        return band;
    }

    // Left and Top may be negative, placing an object partly outside its band's corner; Width and
    // Height may not.
    void readPlace(TfrxView &view)
    {
        view.Rect = QRectF(number(QStringLiteral("Left"), 0, -MaxLength, MaxLength),
                           number(QStringLiteral("Top"), 0, -MaxLength, MaxLength),
                           number(QStringLiteral("Width"), 0, 0, MaxLength),
                           number(QStringLiteral("Height"), 0, 0, MaxLength));
        view.Visible = boolean(QStringLiteral("Visible"), true);
    }

    // Shared by memos and shapes. Sides are added to those already set, so a caller's preset
    // survives when there is no Frame attribute.
    void readFrame(TfrxView &view)
    {
        const QString sides = text(QStringLiteral("Frame")).value_or(QString());
        // The sides are bits: "Left,Bottom" gives 1 | 8 = 9. "None" adds nothing and clears
        // nothing, so "Left,None" is still 1.
        for (const QString &side : sides.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString s = side.trimmed();
            if (s.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0)
                view.Frame.Sides |= ftAll;
            else if (s.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0)
                view.Frame.Sides |= ftLeft;
            else if (s.compare(QLatin1String("Top"), Qt::CaseInsensitive) == 0)
                view.Frame.Sides |= ftTop;
            else if (s.compare(QLatin1String("Right"), Qt::CaseInsensitive) == 0)
                view.Frame.Sides |= ftRight;
            else if (s.compare(QLatin1String("Bottom"), Qt::CaseInsensitive) == 0)
                view.Frame.Sides |= ftBottom;
            else if (s.compare(QLatin1String("None"), Qt::CaseInsensitive) != 0)
                fail(QStringLiteral("Frame=\"%1\" is not a list of sides").arg(sides));
        }
        // The fallback is the object's own default, one screen pixel or about 0.26 mm.
        view.Frame.Width = number(QStringLiteral("FrameWidth"), view.Frame.Width, 0, 100);
        view.Frame.Color = colour(QStringLiteral("FrameColor"), view.Frame.Color);
        // FrameColor="None" yields an invalid colour, and lines need a real one. Fill below stays
        // invalid on purpose, as that means no background.
        if (!view.Frame.Color.isValid())
            view.Frame.Color = Qt::black;
        view.Fill = colour(QStringLiteral("Fill"), QColor());
    }

    // Builds a memo from attributes alone; defaults for the font come from the new view itself.
    TfrxView readMemo()
    {
        checkAttributes({"Name",       "Left",      "Top",        "Width",      "Height",   "Visible",
                         "Font.Name",  "Font.Size", "Font.Style", "Font.Color", "Frame",    "FrameWidth",
                         "FrameColor", "Fill",      "HAlign",     "VAlign",     "WordWrap", "SuppressRepeated",
                         "Stretch",    "Text"});
        TfrxView view(TfrxObjectKind::Memo, required(QStringLiteral("Name")));
        readPlace(view);
        view.Font.Name = text(QStringLiteral("Font.Name")).value_or(view.Font.Name);
        view.Font.Size = number(QStringLiteral("Font.Size"), view.Font.Size, 1, MaxFontSize);
        // The words only switch styles on, and a missing attribute leaves the font plain. Unlike
        // Frame, this list does not know "None"; it is an error here.
        for (const QString &style :
             text(QStringLiteral("Font.Style")).value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString s = style.trimmed();
            if (s.compare(QLatin1String("Bold"), Qt::CaseInsensitive) == 0)
                view.Font.Bold = true;
            else if (s.compare(QLatin1String("Italic"), Qt::CaseInsensitive) == 0)
                view.Font.Italic = true;
            else if (s.compare(QLatin1String("Underline"), Qt::CaseInsensitive) == 0)
                view.Font.Underline = true;
            else
                fail(QStringLiteral("Font.Style \"%1\" is not Bold, Italic or Underline").arg(s));
        }
        view.Font.Color = colour(QStringLiteral("Font.Color"), view.Font.Color);
        // "None" is not usable for text, so it becomes black.
        if (!view.Font.Color.isValid())
            view.Font.Color = Qt::black;
        readFrame(view);
        view.HAlign = choice<Qt::Alignment>(QStringLiteral("HAlign"), Qt::AlignLeft,
                                            {{"Left", Qt::AlignLeft},
                                             {"Center", Qt::AlignHCenter},
                                             {"Right", Qt::AlignRight},
                                             {"Justify", Qt::AlignJustify}});
        view.VAlign =
            choice<Qt::Alignment>(QStringLiteral("VAlign"), Qt::AlignTop,
                                  {{"Top", Qt::AlignTop}, {"Center", Qt::AlignVCenter}, {"Bottom", Qt::AlignBottom}});
        view.WordWrap = boolean(QStringLiteral("WordWrap"), false);
        view.SuppressRepeated = boolean(QStringLiteral("SuppressRepeated"), false);
        view.Stretch = choice<TfrxStretchMode>(QStringLiteral("Stretch"), TfrxStretchMode::None,
                                               {{"None", TfrxStretchMode::None},
                                                {"MaxHeight", TfrxStretchMode::MaxHeight},
                                                {"Actual", TfrxStretchMode::Actual}});
        // The XML reader has already decoded entities, so the quotes around a field name arrive as
        // plain quotes. The text is split into parts now, and a missing Text leaves the memo
        // without parts.
        view.SetTemplateText(text(QStringLiteral("Text")).value_or(QString()));
        skipEmpty();
        return view;
    }

    TfrxView readPicture()
    {
        checkAttributes({"Name", "Left", "Top", "Width", "Height", "Visible", "DataSet", "DataField", "KeepAspectRatio",
                         "HighQuality", "Transparent", "TransparentColor"});
        TfrxView view(TfrxObjectKind::Picture, required(QStringLiteral("Name")));
        readPlace(view);
        view.DataSetName = text(QStringLiteral("DataSet")).value_or(QString());
        view.DataField = text(QStringLiteral("DataField")).value_or(QString());
        // Both names or neither: a picture without a data source is accepted, half a source is
        // not.
        if (view.DataSetName.isEmpty() != view.DataField.isEmpty())
            fail(QStringLiteral("picture %1 needs both DataSet and DataField").arg(view.Name()));
        view.KeepAspectRatio = boolean(QStringLiteral("KeepAspectRatio"), true);
        // These three values are parsed only so that a malformed one raises an error; the results
        // are not stored.
        boolean(QStringLiteral("HighQuality"), false);
        boolean(QStringLiteral("Transparent"), false);
        colour(QStringLiteral("TransparentColor"), Qt::white);
        skipEmpty();
        return view;
    }

    TfrxView readShape()
    {
        checkAttributes(
            {"Name", "Left", "Top", "Width", "Height", "Visible", "Shape", "FrameWidth", "FrameColor", "Fill"});
        TfrxView view(TfrxObjectKind::Shape, required(QStringLiteral("Name")));
        readPlace(view);
        view.Shape = choice<TfrxShapeKind>(QStringLiteral("Shape"), TfrxShapeKind::Rectangle,
                                           {{"Rectangle", TfrxShapeKind::Rectangle}, {"Line", TfrxShapeKind::Line}});
        // Shapes have no Frame attribute, so the sides are set here to all four; readFrame
        // supplies width, colour and fill.
        view.Frame.Sides = ftAll;
        readFrame(view);
        view.Frame.Sides = ftAll;
        skipEmpty();
        return view;
    }

    // Verifies that a named child exists on the same page and is of kind Child. Runs once, after
    // the whole document has been read.
    void checkChildren()
    {
        int index = 0;
        for (TfrxReportPage &page : m_template.Pages) {
            for (TfrxBand &band : page.Bands) {
                // The index advances before the test for an empty name; skipping a band without
                // counting it would shift the positions of all later ones.
                const ChildRef &ref = m_childRefs.at(index++);
                if (band.ChildName.isEmpty())
                    continue;
                const TfrxBand *child = page.FindBand(band.ChildName);
                // Throws directly instead of calling fail, because the cursor is at the end of the
                // document by now and fail would report that place.
                if (!child || child->Kind() != TfrxBandKind::Child)
                    throw ETemplateError(QStringLiteral("Report template %1: line %2, column %3: band %4 names "
                                                        "%5 as its child, which is no child band of its page")
                                             .arg(m_source)
                                             .arg(ref.line)
                                             .arg(ref.column)
                                             .arg(band.Name(), band.ChildName));
            }
        }
    }

    // Where a band stands in the source, kept for an error that can only be found later.
    struct ChildRef {
        QString name;
        qint64 line;
        qint64 column;
    };

    // The single cursor that all read methods move; its current element decides what text, number
    // and the other helpers see.
    QXmlStreamReader m_xml;
    QString m_source;
    TfrxTemplate m_template;
    // One entry per band in reading order, across all pages.
    QList<ChildRef> m_childRefs;
};

} // namespace

// Each call makes its own Reader, so calls share no parsing state. The source name is used only in
// error messages.
TfrxTemplate TfrxTemplateReader::Read(const QByteArray &xml, const QString &sourceName)
{
    return Reader(xml, sourceName).Run();
}

// Loads the whole content and parses it with the path as source name, so later errors name the
// file.
TfrxTemplate TfrxTemplateReader::ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ETemplateError(QStringLiteral("Report template %1 cannot be read: %2").arg(path, file.errorString()));
    return Read(file.readAll(), path);
}
