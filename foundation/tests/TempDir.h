#pragma once
#include "TempFolder.h"

using TempDir = TempFolder;
