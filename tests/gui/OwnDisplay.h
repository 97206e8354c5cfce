#pragma once

// The main function of a test on an X server of the test's own, started
// before the application connects: the keyboard focus, the clipboard and X
// input are then no other test's to take. On the suite's shared display the
// last window shown holds the focus, and no window manager gives it back.

#include "XDrive.h"

#include <QApplication>
#include <QSize>
#include <QTest>

#define BRIKWERK_OWN_DISPLAY_MAIN(TestObject, width, height)                                       \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        const xdrive::Xvfb xvfb(QSize(width, height));                                             \
        if (!xvfb.becomeDisplay())                                                                 \
            return 1;                                                                              \
        QApplication app(argc, argv);                                                              \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
