#pragma once
// The main window's tool bar pictures, drawn from lines and shapes: their outlines take
// the palette's text colour when they are painted, so they show on a dark bar as on a
// light one, and they are sharp at any scale.
#include <QIcon>

namespace corvanta {

enum class TMainIcon {
  Tree,           // the device tree panel
  Messages,       // the message pane
  Search,         // device discovery
  ClearPickUp,    // clear the pick-up signalling
  Open,           // open a recording
  Cascade,        // cascade the windows
  TileHorizontal, // windows one above another
  TileVertical,   // windows side by side
  CloseAll,       // close every window
  CloseOthers,    // close all windows but the active one
  Help,           // context help
};

QIcon MainToolIcon(TMainIcon Kind);

}  // namespace corvanta
