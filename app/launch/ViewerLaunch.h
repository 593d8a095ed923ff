#pragma once
// The recording viewer in the main program: the window kind the main window, the
// reopen list, the command line and a device's file list open recordings in, and the
// program settings the viewer reads.
#include <QSize>

class QMdiArea;

namespace corvanta {

// The client size a new viewer opens with in Area (none: a fixed readable size).
QSize ViewerInitialSize(const QMdiArea* Area);

// Registers the viewer's texts, its settings source and its window kind (once, at start).
void InitViewerLaunch();

}  // namespace corvanta
