/*
 * Replaces the application's interactive hooks while a test runs, and reads the access data of the
 * PostgreSQL test cluster. The scoped classes save a hook or install a translator in the
 * constructor and undo it in the destructor, so nested objects must end in reverse order.
 * ModalDriver passes a window to the newest handler that fits, or else to Unexpected, which
 * records a failure and returns a dismissing result.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTranslator>
#include <gtest/gtest.h>

MessageRecorder::MessageRecorder()
{
    auto *app = TApplication::Instance();
    m_savedError = app->ErrorDisplay;
    m_savedBox = app->MessageBox;
    app->ErrorDisplay = [this](const QString &message) { errors << message; };
    app->MessageBox = [this](const QString &text, const QString &, TApplication::MessageButtons) {
        messages << text;
        return Answer;
    };
}

MessageRecorder::~MessageRecorder()
{
    auto *app = TApplication::Instance();
    app->ErrorDisplay = m_savedError;
    app->MessageBox = m_savedBox;
}

ModalDriver::ModalDriver()
{
    auto *app = TApplication::Instance();
    m_saved = app->ModalWindow;
    app->ModalWindow = [this](QWidget &window) { return Answer(window); };
}

ModalDriver::~ModalDriver() { TApplication::Instance()->ModalWindow = m_saved; }

int ModalDriver::Answer(QWidget &window)
{
    // Backwards, so the newest entry wins. Base classes match too: an entry for QDialog also takes
    // a QMessageBox unless a newer entry fits.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (window.metaObject()->inherits(m_entries[i].type)) {
            // A copy: the handler may give new handlers while it runs.
            const auto answer = m_entries[i].answer;
            return answer(window);
        }
    }
    return Unexpected(window);
}

void ModalDriver::Remove(const QMetaObject *type)
{
    // Compares the exact class, so entries for its base or derived classes stay.
    m_entries.removeIf([type](const Entry &entry) { return entry.type == type; });
}

int ModalDriver::Unexpected(QWidget &window)
{
    ADD_FAILURE() << "a modal window that the test does not answer: " << window.metaObject()->className() << " \""
                  << window.objectName().toStdString() << "\"";
    return Unanswered(window);
}

// A menu's result is an action index, where 0 would choose the first action; -1 chooses none.
int ModalDriver::Unanswered(QWidget &window) { return qobject_cast<QMenu *>(&window) ? -1 : int(QDialog::Rejected); }
namespace {

class TPseudoTranslator : public QTranslator {
public:
    // A QTranslator without a loaded file reports itself empty, and installTranslator then returns
    // false without announcing a language change.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        Q_UNUSED(context);
        QString text = QString::fromUtf8(source);
        for (QChar &c : text) {
            // For example, "Error 12: %1" becomes "Xxxxx 12: %1".
            if (c.isLetter())
                c = c.isUpper() ? u'X' : u'x';
        }
        return text;
    }
};

} // namespace

ScopedPseudoLanguage::ScopedPseudoLanguage() : m_translator(std::make_unique<TPseudoTranslator>())
{
    QCoreApplication::installTranslator(m_translator.get());
}

ScopedPseudoLanguage::~ScopedPseudoLanguage() { QCoreApplication::removeTranslator(m_translator.get()); }

QString PostgresConnInfo()
{
    QFile file(QStringLiteral(BROVAN_PG_CONNINFO_FILE));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "The PostgreSQL test cluster is not running (no " << BROVAN_PG_CONNINFO_FILE << ")";
        return QString();
    }
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString PostgresRolePassword(const QString &clusterDir)
{
    QFile file(clusterDir + QStringLiteral("/pgpass"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // host:port:database:user:password, the password last.
    return QString::fromUtf8(file.readLine()).trimmed().section(QLatin1Char(':'), 4);
}

QString PostgresRolePassword()
{
    return PostgresRolePassword(QFileInfo(QStringLiteral(BROVAN_PG_CONNINFO_FILE)).absolutePath());
}
