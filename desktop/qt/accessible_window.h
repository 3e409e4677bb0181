#pragma once
// Tells assistive tools that the program's own windows are windows: a plain
// QWidget at the top level is otherwise announced as a nameless filler
// rather than by its title.

void AnnounceProgramWindowsAsWindows();
