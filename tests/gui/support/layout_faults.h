#pragma once

#include <string>
#include <vector>

class QWidget;

namespace mcd::gui::testing {

// What does not fit in a shown window, one line per fault naming the widget and its sizes:
// - a scroll area (other than a table or the matrix) that can scroll sideways;
// - a label whose text needs more room than it got (its size hint for one-line labels, the height for its
//   width and its longest word for wrapping ones);
// - a button, check box, radio button, combo box or group box below its own minimum size;
// - a widget that reaches past the right or bottom edge of a parent that does not scroll.
// Hidden widgets and what lies inside item views are not looked at.
std::vector<std::string> layout_faults(QWidget* root);

// The faults joined by line breaks, for a test's message.
std::string fault_text(const std::vector<std::string>& faults);

// Makes Wine's metric-compatible Tahoma known to the application when the package is installed, so that
// "Tahoma" no longer falls back to DejaVu Sans; `remove_tahoma` undoes it. Returns false when the file is
// missing.
bool add_tahoma();
void remove_tahoma();
// The family the window's font "Tahoma" resolves to now.
std::string tahoma_resolves_to();

}  // namespace mcd::gui::testing
