// Runs every registered window test class on one application object; non-zero when any failed.
#include "ui_test_registry.h"

#include <QApplication>
#include <QTest>

std::vector<UiTestFactory>& uiTestClasses()
{
    static std::vector<UiTestFactory> classes;
    return classes;
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    int failed = 0;
    for (const UiTestFactory& make : uiTestClasses()) {
        const std::unique_ptr<QObject> tests = make();
        if (QTest::qExec(tests.get(), argc, argv) != 0)
            ++failed;
    }
    return failed == 0 ? 0 : 1;
}
