/*
 * Reports exceptions and tracks the objects the application has to free. The list holds guarded
 * pointers, so an object deleted elsewhere leaves a null entry instead of a dangling one.
 */
#include "TApplication.h"

TApplication::TApplication() = default;

TApplication::~TApplication() { FreeOwned(); }

TApplication *TApplication::Instance()
{
    // Lives as long as the process: modules and the host share it.
    static TApplication *instance = new TApplication();
    return instance;
}

void TApplication::ShowException(const std::exception &error)
{
    if (dynamic_cast<const EAbort *>(&error))
        return;
    if (const auto *ours = dynamic_cast<const Exception *>(&error))
        ShowError(ours->Message());
    else
        ShowError(QString::fromUtf8(error.what()));
}

void TApplication::Own(QObject *object)
{
    if (object && !Owns(object))
        m_owned.append(object);
}

void TApplication::Release(QObject *object) { m_owned.removeAll(object); }

bool TApplication::Owns(const QObject *object) const
{
    for (const auto &owned : m_owned)
        if (owned.data() == object)
            return true;
    return false;
}

void TApplication::FreeOwned()
{
    while (!m_owned.isEmpty()) {
        // Taken off the list before the delete, so a destructor that calls Own or Release finds it
        // consistent; a null pointer from an object already gone is harmless to delete.
        QPointer<QObject> object = m_owned.takeLast();
        delete object.data();
    }
}
