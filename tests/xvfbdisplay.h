#pragma once

#include "childprocess.h"

#include <QString>

// An Xvfb server on a free display of its own, ended with the object.
class XvfbDisplay
{
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // Returns once the server accepts clients, or with false and errorString().
    bool start();
    // The display's name for DISPLAY, such as ":3".
    QString display() const;
    QString errorString() const;

private:
    ChildProcess m_xvfb;
    QString m_display;
    QString m_error;
};

// QTEST_MAIN for a test of real X11 windows: the process on a private
// session bus and an Xvfb display of its own, with Qt's xcb platform. Plain
// windows need no OpenGL, whose driver keeps allocations past the end.
// Include privatebus.h and QApplication too.
#define BRELL_XVFB_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        PrivateBus bus; \
        XvfbDisplay xvfb; \
        if (!xvfb.start()) \
            qFatal("%s", qPrintable(xvfb.errorString())); \
        qputenv("DISPLAY", QFile::encodeName(xvfb.display())); \
        qputenv("QT_QPA_PLATFORM", "xcb"); \
        qputenv("QT_XCB_GL_INTEGRATION", "none"); \
        QApplication app(argc, argv); \
        TestObject test; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&test, argc, argv); \
    }
