#pragma once
// What the preview remembers for its user from one report to the next, in the user's
// registry: the zoom last chosen (a scale, or a fit of the page) and the folder the last
// file went to.

#include <QString>

namespace platform::report {

// The zoom chosen last, as the preview's zoom list holds it; fallback before any choice.
double rememberedZoom(double fallback);
void rememberZoom(double zoom);

// Empty before any file was written.
QString rememberedFolder();
// The folder of fileName.
void rememberFolderOf(const QString& fileName);

} // namespace platform::report
