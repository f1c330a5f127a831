#include "TApplication.h"
#include "TestSupport.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every test binary runs with a real QApplication on the offscreen platform, with its user
// settings in a temporary folder. A modal window that no test answers (ModalDriver) fails the test
// and is closed, instead of waiting for a person.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // The user's settings of every test binary go to a folder of its own, dropped at the end.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    TApplication::Instance()->ModalWindow = &ModalDriver::Unexpected;
    const int result = RUN_ALL_TESTS();
    TApplication::Instance()->FreeOwned();
    return result;
}
