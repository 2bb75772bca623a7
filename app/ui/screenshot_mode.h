// A picture of the window for the documentation, asked for through the environment:
// QRL_SCREENSHOT=<png to write>, QRL_SCREENSHOT_FILES=<archives to list, ':'-separated> and
// QRL_SCREENSHOT_ENTRY=<archive entry to preview>, or QRL_SCREENSHOT_VIEW=station (the station tab)
// or campaign (the archives registered on the Campaign tab into QRL_SCREENSHOT_OUTPUT). The window
// quits once the picture is saved.
#pragma once

class TMainForm;

// Does nothing unless QRL_SCREENSHOT is set.
void scheduleScreenshotFromEnvironment(TMainForm& form);
