// The language of the framework: Spanish installed when the application object starts, Qt's own
// texts with it, and a catalogue whose every entry is translated with the placeholders of its
// source.

#include "Translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// Returns a set, so order and repetition don't count: "%1 of %2" and "%2: %1" compare equal. Only
// a percent sign followed by digits matches; %n is left out and is handled through the count in
// the catalogue test.
QSet<QString> Placeholders(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("%\\d+"));
    QSet<QString> found;
    for (const QRegularExpressionMatch &match : placeholder.globalMatch(text))
        found.insert(match.captured());
    return found;
}

TEST(Translations, SpanishIsInstalledWhenTheApplicationStarts)
{
    // The lookup key is the source text with %1 still in it, so arg() has to come after
    // translate().
    EXPECT_EQ(QCoreApplication::translate("TField", "'%1' is not a valid integer value").arg(QStringLiteral("x")),
              QStringLiteral("'x' no es un número entero válido"));
    EXPECT_EQ(QCoreApplication::translate("TDataSet", "Field '%1' must have a value").arg(QStringLiteral("Fecha")),
              QStringLiteral("El campo 'Fecha' debe tener un valor"));
    // Qt's own buttons and dialogs.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Discard"), QStringLiteral("Descartar"));
    EXPECT_EQ(TranslationLocale().language(), QLocale::Spanish);
}

TEST(Translations, AnotherLanguageReplacesTheInstalledOne)
{
    // Installed translators belong to the whole process, so this test has to put Spanish back
    // before it ends.
    EXPECT_TRUE(InstallTranslators(QStringLiteral("en")));
    // A text for which no translation is found comes back as its own source.
    EXPECT_EQ(QCoreApplication::translate("TDataSet", "Field '%1' must have a value"),
              QStringLiteral("Field '%1' must have a value"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(TranslationLocale().language(), QLocale::English);
    // An unknown language reports false; the call without an argument then has to bring Spanish
    // back whatever was installed before.
    EXPECT_FALSE(InstallTranslators(QStringLiteral("xx")));
    EXPECT_TRUE(InstallTranslators());
    EXPECT_EQ(QCoreApplication::translate("TDataSet", "Field '%1' must have a value"),
              QStringLiteral("El campo '%1' debe tener un valor"));
}

TEST(Translations, EverySpanishEntryIsTranslatedWithItsPlaceholders)
{
    QFile file(QStringLiteral(BROVAN_SOURCE_DIR "/translations/brovan_es.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString context, source;
    // Context, source and this flag carry over between loop passes, because each is read from an
    // element that comes before the translation it belongs to.
    bool numerus = false;
    int messages = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            numerus = xml.attributes().value(QStringLiteral("numerus")) == u"yes";
        } else if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            ++messages;
            EXPECT_NE(xml.attributes().value(QStringLiteral("type")), u"unfinished") << source.toStdString();
            // A text with a count (%n) has a form for one and one for more, each checked with its count.
            QStringList forms;
            // Plural forms are child elements, on which a plain readElementText() would raise an
            // error. The inner loop ends at the closing tag of the translation.
            if (numerus) {
                while (xml.readNextStartElement())
                    forms << xml.readElementText();
                EXPECT_EQ(forms.size(), 2) << source.toStdString();
            } else {
                forms << xml.readElementText();
            }
            for (int i = 0; i < forms.size(); ++i) {
                const QString &translation = forms[i];
                EXPECT_FALSE(translation.isEmpty()) << source.toStdString();
                EXPECT_EQ(Placeholders(translation), Placeholders(source)) << source.toStdString();
                // The count picks the form: 1 the first, 2 the second, and -1 means no plural.
                // translate() also puts the count in place of %n, so for 2 a form "%n filas" is
                // expected as "2 filas".
                const int count = numerus ? (i == 0 ? 1 : 2) : -1;
                EXPECT_EQ(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData(),
                                                      nullptr, count),
                          numerus ? QString(translation).replace(QLatin1String("%n"), QString::number(count))
                                  : translation)
                    << context.toStdString() << ": " << source.toStdString();
            }
        }
    }
    // atEnd() is also true after a parse error, so malformed XML would otherwise just end the loop
    // early.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Without a minimum, a file in which no translation element is found would pass unchecked.
    EXPECT_GT(messages, 40);
}

} // namespace
