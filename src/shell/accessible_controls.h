#pragma once

class MainWindow;

// Names and describes the window's controls for screen readers, in Chinese, gives the picture
// buttons and the knob tooltips, and presents the labels that act as buttons as buttons that an
// assistive tool can press.
void DescribeControls(MainWindow& window);
