#pragma once
// Included once by a fuzz target that draws text (Qt's widgets): the font library keeps
// caches it fills on first use of a font or character and never frees, which the leak
// checker would report after whichever input first needed them. What the suite itself
// leaks is still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
