// Sets itself to start at login as the window's Start at login does, and says why not when it
// can't (ending with 1), or nothing.
#include "app/autostart.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString error = autostart::turnOnForThisProgram();
    std::fputs((error.toUtf8() + '\n').constData(), stdout);
    return error.isEmpty() ? 0 : 1;
}
