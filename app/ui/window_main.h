// The window's entry: the application object, the main form and the event loop.
#pragma once

// Runs the interactive window until it is closed; the loop's exit code.
int runWindow(int argc, char** argv);

// The process set up for the window once the application object exists: numbers written as text
// keep the C locale's decimal point whatever the desktop's locale is.
void prepareWindowProcess();
