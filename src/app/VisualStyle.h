#pragma once
// The application's visual style, kept among the program's resources.

class QApplication;

namespace quillet {

// Applies the style named SAPPHIREKAMRI; throws when it cannot be read.
void ApplyVisualStyle(QApplication& app);

} // namespace quillet
