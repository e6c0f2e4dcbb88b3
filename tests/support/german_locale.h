#pragma once

#include <QByteArray>

// Runs a test function again in a child process whose whole locale is German (LANG and LC_ALL
// set to de_DE.UTF-8, built from the system's locale sources into a folder of its own), so that
// a test sees what the station does when the machine, not only Qt's default, speaks German.
//
//     void formsIgnoreTheProcessLocale() {
//         if (!GermanLocale::inChild())
//             return GermanLocale::runInChild("formsIgnoreTheProcessLocale");
//         QVERIFY(GermanLocale::isActive());
//         ... the checks, made under the German locale ...
//     }
namespace GermanLocale {
// True inside the child process.
bool inChild();
// Runs this test program again with only `testFunction`; fails the test when the child fails.
void runInChild(const char* testFunction);
// True when both Qt's system locale and the C library's locale of this process are German.
bool isActive();
} // namespace GermanLocale
