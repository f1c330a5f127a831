#include "TApplication.h"
#include "TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test binary runs with a real QApplication on the offscreen platform. A modal window that
// no test answers (ModalDriver) fails the test and is closed, instead of waiting for a person.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    TApplication::Instance()->ModalWindow = &ModalDriver::Unexpected;
    const int result = RUN_ALL_TESTS();
    TApplication::Instance()->FreeOwned();
    return result;
}
