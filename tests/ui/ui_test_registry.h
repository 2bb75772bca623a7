// Test classes of the window register themselves here; main runs each one in turn.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

using UiTestFactory = std::function<std::unique_ptr<QObject>()>;

std::vector<UiTestFactory>& uiTestClasses();

template <class TestClass> struct RegisterUiTest {
    RegisterUiTest()
    {
        uiTestClasses().push_back([] { return std::make_unique<TestClass>(); });
    }
};

#define QRL_UI_TEST(TestClass) static const RegisterUiTest<TestClass> registered##TestClass
