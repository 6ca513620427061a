#pragma once

class MainWindow;

// Gives the window, the volume knob and the labels that act as buttons their own interfaces for
// assistive tools. Runs before the first control is made.
void InstallAccessibleControls();

// Names and describes the window's controls for screen readers, in Chinese, gives the picture
// buttons and the knob tooltips, and presents the labels that act as buttons as buttons that an
// assistive tool can press.
void DescribeControls(MainWindow& window);
