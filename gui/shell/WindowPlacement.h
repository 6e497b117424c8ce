#pragma once

class QMainWindow;

namespace mb {

// The main window's size, place and maximised state, kept in the user's settings between starts. Nothing kept
// (a first start) or nothing usable leaves the window as it was made; a place on a screen that is gone is moved
// onto one that is there.
void restoreWindowPlacement(QMainWindow& window);
void saveWindowPlacement(const QMainWindow& window);

} // namespace mb
