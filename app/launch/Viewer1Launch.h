#pragma once
// The older recording viewer in the main program: window kind Viewer1, which the main
// window, the reopen list and a device's file list open recordings in when the program
// settings do not choose viewer version 2, with the program's chart settings.

namespace corvanta {

// Registers the viewer's texts, its chart settings and its window kind (once, at start).
void InitViewer1Launch();

}  // namespace corvanta
